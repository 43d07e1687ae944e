/*
 * Checks which row is the first one free for output that follows what was drawn on a console
 * screen. Each parameter set places its texts in turn, moves the print position and states the row
 * expected. The instantiation supplies the sets, and the test body runs once for each of them.
 */
#include "console/Screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/CaseName.h"

namespace talmerix {
namespace {

struct Placed {
    ScreenPosition at;
    std::string text;
};

struct FreshRowCase {
    const char* name;
    std::vector<Placed> texts;
    ScreenPosition printPosition;
    // Position {4, 1} leaves row 4 free, but {1, 4} lies within row 1 and gives 2.
    int freshRow;
};

void PrintTo(const FreshRowCase& freshCase, std::ostream* out) {
    *out << freshCase.name;
}

class FreshRowBelowWritten : public ::testing::TestWithParam<FreshRowCase> {};

// Output after the program's must start below all it wrote, wherever the print position was
// left, so that no row of the program's is covered.
TEST_P(FreshRowBelowWritten, LiesBelowTextAndPrintPosition) {
    // Row 6 is the last one, so an expected row of 7 lies past the screen's end.
    Screen screen(6, 10);
    screen.clear(cellAttribute(7));
    for (const Placed& placed : GetParam().texts) {
        screen.setPrintPosition(placed.at);
        for (const char byte : placed.text) {
            screen.place(static_cast<unsigned char>(byte), cellAttribute(15));
        }
    }
    // Placing text moves the print position along, so it is set again here: with "x" in row 5 and
    // the position at {2, 6}, the text decides and the answer is row 6.
    screen.setPrintPosition(GetParam().printPosition);
    EXPECT_EQ(screen.freshRowBelowWritten(), (ScreenPosition{GetParam().freshRow, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Screen, FreshRowBelowWritten,
    ::testing::Values(FreshRowCase{"EmptyScreen", {}, {1, 1}, 1},
                      FreshRowCase{"AfterALineEnd", {{{1, 1}, "abc"}}, {2, 1}, 2},
                      FreshRowCase{"WithinARow", {{{1, 1}, "abc"}}, {1, 4}, 2},
                      FreshRowCase{"PastAFullRow", {{{2, 1}, "abcdefghij"}}, {2, 11}, 3},
                      FreshRowCase{"BelowEmptyRows", {{{1, 1}, "abc"}}, {4, 1}, 4},
                      FreshRowCase{"PrintPositionAboveText", {{{5, 3}, "x"}}, {2, 6}, 6},
                      FreshRowCase{"BlanksOnlyAreNoText", {{{3, 1}, "   "}}, {1, 1}, 1},
                      FreshRowCase{"TextOnTheLastRow", {{{6, 10}, "z"}}, {1, 1}, 7},
                      FreshRowCase{"PrintPositionOnTheLastRow", {}, {6, 2}, 7}),
    CaseName());

}  // namespace
}  // namespace talmerix

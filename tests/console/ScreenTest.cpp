#include "console/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/CaseName.h"

namespace talmerix {
namespace {

struct ResizeCase {
    const char* name;
    ScreenPosition before;
    int rows;
    int columns;
    int scrolledOff;
    ScreenPosition after;
};

void PrintTo(const ResizeCase& resize, std::ostream* out) {
    *out << resize.name;
}

class ScreenResizeTest : public ::testing::TestWithParam<ResizeCase> {};

// Rows 1 to 25 of an 80-column screen hold their own number in column 1 and 'E' in column
// 80; after the resize each kept row holds what it held, the print position is on the same
// text, and what the new size adds is blank in the attribute given.
TEST_P(ScreenResizeTest, KeepsTheTextAtThePrintPosition) {
    const ResizeCase& resize = GetParam();
    Screen screen(25, 80);
    for (int row = 1; row <= 25; ++row) {
        screen.setPrintPosition({row, 1});
        screen.place(static_cast<unsigned char>('A' + row - 1), cellAttribute(7));
        screen.setPrintPosition({row, 80});
        screen.place('E', cellAttribute(7));
    }
    screen.setPrintPosition(resize.before);
    EXPECT_EQ(screen.resize(resize.rows, resize.columns, cellAttribute(15)), resize.scrolledOff);
    // A screen keeps a row above its last, for the text window.
    EXPECT_EQ(screen.rows(), std::max(resize.rows, 2));
    EXPECT_EQ(screen.columns(), resize.columns);
    EXPECT_EQ(screen.printPosition(), resize.after);
    for (int row = 1; row <= screen.rows(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int from = row + resize.scrolledOff;
        const Cell& first = screen.cell(row, 1);
        const Cell& last = screen.cell(row, resize.columns);
        if (from <= 25) {
            EXPECT_EQ(first.byte, 'A' + from - 1);
            EXPECT_EQ(last.byte, resize.columns == 80 ? 'E' : ' ');
        } else {
            EXPECT_EQ(first.byte, ' ');
            EXPECT_EQ(first.attribute, cellAttribute(15));
        }
        if (resize.columns > 80) {
            EXPECT_EQ(last.byte, ' ');
            EXPECT_EQ(last.attribute, cellAttribute(15));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenResizeTest,
    ::testing::Values(ResizeCase{"NarrowerPastTheEnd", {4, 80}, 15, 60, 0, {4, 61}},
                      ResizeCase{"LowerAbovePosition", {4, 80}, 12, 80, 0, {4, 80}},
                      ResizeCase{"LowerBelowPosition", {17, 1}, 12, 80, 6, {11, 1}},
                      ResizeCase{"LowerFromTheLastRow", {25, 1}, 12, 80, 13, {12, 1}},
                      ResizeCase{"Larger", {17, 5}, 40, 100, 0, {17, 5}},
                      ResizeCase{"ToTheSmallestScreen", {24, 1}, 1, 80, 23, {1, 1}}),
    CaseName());

// Output that is not the program's wraps and scrolls the whole screen, its last row included.
TEST(ScreenTest, TerminalOutputScrollsTheWholeScreen) {
    Screen screen(3, 4);
    screen.setPrintPosition({2, 1});
    screen.placeTerminalOutput("abcdef\r\nxy", cellAttribute(7));
    EXPECT_EQ(screen.rowText(1), "abcd");
    EXPECT_EQ(screen.rowText(2), "ef  ");
    EXPECT_EQ(screen.rowText(3), "xy  ");
    EXPECT_EQ(screen.printPosition(), (ScreenPosition{3, 3}));
}

struct Placed {
    ScreenPosition at;
    std::string text;
};

struct FreshRowCase {
    const char* name;
    std::vector<Placed> texts;
    ScreenPosition printPosition;
    int freshRow;
};

void PrintTo(const FreshRowCase& freshCase, std::ostream* out) {
    *out << freshCase.name;
}

class FreshRowBelowWritten : public ::testing::TestWithParam<FreshRowCase> {};

// Output after the program's must start below all it wrote, wherever the print position was
// left, so that no row of the program's is covered.
TEST_P(FreshRowBelowWritten, LiesBelowTextAndPrintPosition) {
    Screen screen(6, 10);
    screen.clear(cellAttribute(7));
    for (const Placed& placed : GetParam().texts) {
        screen.setPrintPosition(placed.at);
        for (const char byte : placed.text) {
            screen.place(static_cast<unsigned char>(byte), cellAttribute(15));
        }
    }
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

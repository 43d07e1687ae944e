/*
 * Pins down the exact escape sequences that a terminal renderer sends for colours, text,
 * scrolling, hand-over and give-back. The renderer holds its bytes until a flush passes them to
 * fake streams, and it tells a fake guard how to restore the terminal's state. Because the hidden
 * cursor, scroll region and colour persist between calls, the order of calls within a test
 * matters: what is already in force is not sent again.
 */
#include "console/TerminalRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeStandardStreams.h"
#include "fakes/FakeTerminalGuard.h"

namespace talmerix {
namespace {

class TerminalRendererTest : public ::testing::Test {
protected:
    // What one call writes once the renderer has taken the terminal over.
    template <typename Call>
    std::string bytesOf(Call call) {
        // Flushing first moves earlier held bytes out, so that clearing the capture leaves just
        // those of the call.
        renderer.flush();
        streams.terminalOutput.clear();
        call();
        renderer.flush();
        return streams.terminalOutput;
    }

    FakeStandardStreams streams;
    FakeTerminalGuard guard;
    // Declared after the two fakes it is built on, so it is constructed after them and destroyed
    // before them.
    TerminalRenderer renderer{streams, guard, 25, 80};
};

TEST_F(TerminalRendererTest, PaletteColoursAsSgrOnBlack) {
    // Colours from 16 on repeat the first sixteen with blinking: 30 is 14 + 16, so it gives 5 for
    // blink and then 93, the code of colour 14.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "30"},  {1, "34"},  {2, "32"},  {3, "36"},  {4, "31"},    {5, "35"},
        {6, "33"},  {7, "37"},  {8, "90"},  {9, "94"},  {10, "92"},   {11, "96"},
        {12, "91"}, {13, "95"}, {14, "93"}, {15, "97"}, {16, "5;30"}, {30, "5;93"},
    };
    bytesOf([&] { renderer.holdScreen(); });
    for (const auto& [colour, sgr] : cases) {
        const int foreground = colour;  // clang before 16 cannot capture a structured binding
        SCOPED_TRACE("colour " + std::to_string(foreground));
        const std::string bytes = bytesOf([&] {
            renderer.writeText({3, 5}, "A", cellAttribute(foreground));
        });
        EXPECT_EQ(bytes, "\033[3;5H\033[0;" + sgr + ";40mA");
    }
}

// ESC 7 and ESC 8 save and restore the cursor around the region change, as setting a scroll region
// moves it home. An octal escape ends after three digits, so the 7 is a character of its own.
const std::string confinedRegion = "\0337\033[1;24r\0338";
const std::string wholeRegion = "\0337\033[r\0338";

TEST(PlainTerminalRendererTest, WithoutColoursSendsNoSgrButReset) {
    FakeStandardStreams streams;
    FakeTerminalGuard guard;
    TerminalRenderer renderer{streams, guard, 25, 80, false};
    renderer.clear(cellAttribute(7));
    renderer.writeText({1, 1}, "A", cellAttribute(30));
    renderer.writeText({2, 1}, "B", cellAttribute(10));
    renderer.handOver({3, 1}, cellAttribute(15), HandedCursor::shown);
    renderer.flush();
    EXPECT_EQ(streams.terminalOutput,
              "\033[?25l\0337\033[1;24r\0338\033[0m\033[H\033[2J\033[1;1HA\033[2;1HB"
              "\0337\033[r\0338\033[3;1H\033[?25h");
    EXPECT_EQ(guard.takeBack, "\033[?25h\033[0m");
}

TEST(SmallTerminalRendererTest, WindowOfOneRowScrollsByBlankingIt) {
    FakeStandardStreams streams;
    FakeTerminalGuard guard;
    // With the last row kept out of the window, two rows leave one, and a terminal's scroll region
    // needs at least two.
    TerminalRenderer renderer{streams, guard, 2, 80};
    renderer.holdScreen();
    renderer.flush();
    streams.terminalOutput.clear();
    renderer.scrollWindowUp(cellAttribute(15));
    renderer.flush();
    EXPECT_EQ(streams.terminalOutput, "\033[1;1H\033[0;97;40m\033[2K");
}

TEST_F(TerminalRendererTest, TakesTerminalOverOnceAndGivesItBack) {
    EXPECT_EQ(bytesOf([&] { renderer.clear(cellAttribute(7)); }),
              "\033[?25l" + confinedRegion + "\033[0;37;40m\033[H\033[2J");
    EXPECT_EQ(bytesOf([&] {
                  renderer.writeText({1, 1}, "\xCD\x01", cellAttribute(7));
              }),
              "\033[1;1H\u2550\u263A")
        << "same attribute is not sent again";
    EXPECT_EQ(bytesOf([&] { renderer.scrollWindowUp(cellAttribute(7)); }), "\033[24;1H\033D");
    // Column 81 means past the end of a full row; the terminal has no such column, so the cursor
    // goes to 80.
    EXPECT_EQ(bytesOf([&] {
                  renderer.restore(ScreenPosition{17, 81});
              }),
              "\033[17;80H" + std::string(terminalResetSequence));
    EXPECT_EQ(bytesOf([&] { renderer.restore(ScreenPosition{17, 1}); }), "");
}

// Below the last row there is no row to move to: the cursor goes to the last one and, once
// the whole screen scrolls again, a line end gives it a row of its own.
TEST_F(TerminalRendererTest, GivesTheTerminalBackOnANewRowBelowTheLast) {
    EXPECT_EQ(renderer.giveBackAt({12, 1}), "\033[12;1H" + std::string(terminalResetSequence));
    EXPECT_EQ(renderer.giveBackAt({26, 1}),
              "\033[25;1H" + std::string(terminalResetSequence) + "\r\n");
    bytesOf([&] { renderer.holdScreen(); });
    EXPECT_EQ(bytesOf([&] {
                  renderer.restore(ScreenPosition{26, 1});
              }),
              renderer.giveBackAt({26, 1}));
}

// Other output gets the colour in force and the whole screen; the program's own drawing gets
// the text window back. After every flush the guard holds what restores the state just sent.
TEST_F(TerminalRendererTest, HandsTheScreenOverAndHoldsItAgain) {
    bytesOf([&] { renderer.clear(cellAttribute(7)); });
    EXPECT_EQ(guard.takeBack, "\033[?25l" + confinedRegion + "\033[0;37;40m");
    EXPECT_EQ(bytesOf([&] {
                  renderer.handOver({4, 81}, cellAttribute(15), HandedCursor::shown);
              }),
              "\033[0;97;40m" + wholeRegion + "\033[4;80H\033[?25h");
    EXPECT_EQ(guard.takeBack, "\033[?25h\033[0;97;40m");
    EXPECT_EQ(bytesOf([&] { renderer.holdScreen(); }), "\033[?25l" + confinedRegion);
    EXPECT_EQ(bytesOf([&] {
                  renderer.handOver({6, 1}, cellAttribute(7), HandedCursor::keptHidden);
              }),
              "\033[0;37;40m" + wholeRegion + "\033[6;1H")
        << "the cursor stays hidden for a report";
    EXPECT_EQ(guard.takeBack, "\033[?25l\033[0;37;40m");
    // The cursor is still hidden and colour 7 still in force, so the region is all that must be
    // set again before the text.
    EXPECT_EQ(bytesOf([&] {
                  renderer.writeText({6, 1}, "x", cellAttribute(7));
              }),
              confinedRegion + "\033[6;1Hx");
    bytesOf([&] { renderer.restore(std::nullopt); });
    EXPECT_EQ(guard.takeBack, "");
}

TEST_F(TerminalRendererTest, RedrawDrawsEveryCellAndDropsWhatWasHeld) {
    Screen screen(2, 3);
    screen.clear(cellAttribute(7));
    screen.place('a', cellAttribute(30));
    screen.place(0xCD, cellAttribute(30));
    // This renderer has not taken the terminal over yet, so its output starts with hiding the
    // cursor and setting a region of one row.
    TerminalRenderer small(streams, guard, 2, 3);
    small.writeText({1, 1}, "lost", cellAttribute(7));
    small.redraw(screen);
    small.flush();
    EXPECT_EQ(streams.terminalOutput,
              "\033[?25l\0337\033[1;1r\0338\033[1;1H\033[0;5;93;40ma\u2550"
              "\033[0;37;40m \033[2;1H   ");
}

}  // namespace
}  // namespace talmerix

/*
 * Runs a text console against a fake terminal, streams and guard, and checks both its screen model
 * and the bytes it sends. Prints change the model and queue output; a flush, a command, a report
 * or the final restore sends it. With redirected output a fit rule yields plain lines with CR LF,
 * and the model stays blank. The guard's flags stand for a stop, a continue or a resize, which the
 * console meets in a later call, so a test sets the flag first. Many tests clear the captured
 * output midway to look at one step's bytes.
 */
#include "console/TextConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/RunError.h"
#include "fakes/FakeStandardStreams.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeTerminalGuard.h"

namespace talmerix {
namespace {

// An item for printLine when lineEnd is set, else for printItem.
struct Print {
    std::string text;
    bool lineEnd;
};

// The text is compared with the start of the row only; a trailing space in it proves that the cell
// after the text is blank.
struct RowStart {
    int row;
    std::string text;
};

struct FitCase {
    const char* name;
    std::vector<Print> prints;
    ScreenPosition end;
    std::vector<RowStart> rows;
};

// Cycles through 26 letters from first, so a wrapped text shows where it was cut: with 'a', index
// 80 is 80 % 26 = 2, a 'c'.
std::string letters(int count, char first) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text.push_back(static_cast<char>(first + index % 26));
    }
    return text;
}

class TextConsoleTest : public ::testing::Test {
protected:
    std::string rowStart(int row, std::size_t length) const {
        return console.screen().rowText(row).substr(0, length);
    }
    bool rowBlank(int row) const {
        return console.screen().rowText(row).find_first_not_of(' ') == std::string::npos;
    }

    FakeTerminal terminal;

    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    // Built last, from the fakes above, so that they outlive it; the tests change them afterwards
    // to steer it.
    TextConsole console{terminal, streams, guard};
};

TEST_F(TextConsoleTest, FitRuleWrappingAndLineEnds) {
    const std::string rule(79, '\xCD');
    const std::string title = letters(73, 'a');
    const std::string fullRow = letters(80, 'A');
    // A row has 80 columns, and column 81 means full with no move made yet. The rule takes 79, so
    // the 73-letter title starts on row 2 and leaves the position at column 74. Four letters and
    // 76 more make exactly 80 and stay on one row, while 100 letters fill a row and leave 20,
    // ending at column 21.
    const std::vector<FitCase> cases = {
        {"rule then title starts on the next row",
         {{rule, false}, {title, false}},
         {2, 74},
         {{1, rule}, {2, title}}},
        {"rule leaves the position in the last column", {{rule, false}}, {1, 80}, {{1, rule}}},
        {"full row and a line end move one row only",
         {{fullRow, true}, {"x", false}},
         {2, 2},
         {{1, fullRow}, {2, "x "}}},
        {"empty item with a line end makes one empty row",
         {{"a", true}, {"", true}, {"b", false}},
         {3, 2},
         {{1, "a "}, {2, " "}, {3, "b "}}},
        {"empty item past the end moves nothing",
         {{fullRow, false}, {"", false}},
         {1, 81},
         {{1, fullRow}}},
        {"item printed past the end starts the next row",
         {{fullRow, false}, {"x", false}},
         {2, 2},
         {{1, fullRow}, {2, "x "}}},
        {"item that does not fit moves to the next row",
         {{"abcd", false}, {fullRow, false}},
         {2, 81},
         {{1, "abcd "}, {2, fullRow}}},
        {"item longer than a row wraps from column 1",
         {{letters(100, 'a'), false}},
         {2, 21},
         {{1, letters(80, 'a')}, {2, letters(100, 'a').substr(80) + " "}}},
        {"item that just fits stays on the row",
         {{"abcd", false}, {letters(76, 'A'), false}},
         {1, 81},
         {{1, "abcd" + letters(76, 'A')}}},
    };
    for (const FitCase& fitCase : cases) {
        SCOPED_TRACE(fitCase.name);
        // Each case needs an empty screen and position {1, 1}, for the console is shared.
        console.clearScreen();
        for (const Print& print : fitCase.prints) {
            if (print.lineEnd) {
                console.printLine(print.text);
            } else {
                console.printItem(print.text);
            }
        }
        EXPECT_EQ(console.screen().printPosition(), fitCase.end);
        for (const RowStart& row : fitCase.rows) {
            EXPECT_EQ(rowStart(row.row, row.text.size()), row.text) << "row " << row.row;
        }
    }
}

TEST_F(TextConsoleTest, LineEndOnWindowBottomScrollsWindowOnly) {
    console.clearScreen();
    console.setColour(12);
    for (int line = 1; line <= 24; ++line) {
        console.printLine("line " + std::to_string(line));
    }
    EXPECT_EQ(console.screen().printPosition(), (ScreenPosition{24, 1}));
    EXPECT_EQ(rowStart(1, 7), "line 2 ");
    EXPECT_EQ(rowStart(23, 7), "line 24");
    EXPECT_TRUE(rowBlank(24));
    EXPECT_EQ(console.screen().cell(24, 1).attribute, 12) << "new row takes the colour in force";
    EXPECT_TRUE(rowBlank(25));
    EXPECT_EQ(console.screen().cell(25, 1).attribute, 7) << "last row keeps the cleared colour";

    // The text starts on the empty row 24: its first 80 letters fill it, the wrap scrolls them to
    // row 23, and the other 20 land on row 24.
    console.printItem(letters(100, 'a'));
    EXPECT_EQ(rowStart(23, 80), letters(80, 'a'));
    EXPECT_EQ(rowStart(24, 20), letters(100, 'a').substr(80));
    EXPECT_TRUE(rowBlank(25));
}

TEST_F(TextConsoleTest, ColourSetsAttributeOfLaterTextOnly) {
    console.clearScreen();
    console.setColour(30);
    console.printItem("A");
    console.setColour(7);
    console.printItem("B");
    // Colour 30 is 16 + 14: blinking sets bit 0x80 and the low four bits hold 14, 0x0E.
    EXPECT_EQ(console.screen().cell(1, 1).attribute, 0x8E) << "yellow, blinking, black background";
    EXPECT_EQ(console.screen().cell(1, 2).attribute, 0x07);
    EXPECT_EQ(console.screen().cell(1, 3).attribute, 0x07) << "cleared in the start colour";
}

TEST(CellAttributeTest, ForegroundAndBlinkBits) {
    const std::vector<std::pair<int, int>> cases = {{0, 0x00},  {7, 0x07},  {15, 0x0F},
                                                    {16, 0x80}, {30, 0x8E}, {31, 0x8F}};
    for (const auto& [foreground, attribute] : cases) {
        EXPECT_EQ(cellAttribute(foreground), attribute) << "foreground " << foreground;
    }
}

TEST_F(TextConsoleTest, IllegalArgumentsRaiseIllegalFunctionCall) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"colour 32", [&] { console.setColour(32); }},
        {"colour -1", [&] { console.setColour(-1); }},
        {"repeat count -1", [] { TextConsole::repeatChar(-1, 'x'); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error raised";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), 5);
        }
    }
    // The largest legal colour and a count of zero sit just inside the limits tested above.
    console.setColour(31);
    EXPECT_EQ(TextConsole::repeatChar(0, 'x'), "");
    EXPECT_EQ(TextConsole::repeatChar(3, '\xCD'), "\xCD\xCD\xCD");
}

struct CommandCase {
    const char* name;
    std::vector<Print> before;
    ScreenPosition kept;
};

// Nothing is asked of the terminal after a command: the model alone knows the print position.
TEST_F(TextConsoleTest, PrintPositionIsKeptAcrossACommand) {
    // Column 81 is the delicate case: the terminal can show its cursor no further than column 80,
    // so a position read back from it would lose the pending wrap.
    const std::vector<CommandCase> cases = {
        {"within a row", {{"abc", false}}, {1, 4}},
        {"past the end of a full row", {{letters(80, 'A'), false}}, {1, 81}},
        {"after a line end", {{"abc", true}}, {2, 1}},
    };
    for (const CommandCase& commandCase : cases) {
        SCOPED_TRACE(commandCase.name);
        console.clearScreen();
        for (const Print& print : commandCase.before) {
            if (print.lineEnd) {
                console.printLine(print.text);
            } else {
                console.printItem(print.text);
            }
        }
        console.beforeCommand();
        EXPECT_TRUE(console.screen().cursorVisible());
        console.afterCommand();
        EXPECT_FALSE(console.screen().cursorVisible());
        EXPECT_EQ(console.screen().printPosition(), commandCase.kept);
    }
}

// A region sequence without row numbers takes in the whole screen.
const std::string wholeScreenRegion = "\0337\033[r\0338";
const std::string windowRegion = "\0337\033[1;24r\0338";

// The interpreter's output comes in the colour in force and scrolls the whole screen; the
// program's own drawing gets its text window back afterwards.
TEST_F(TextConsoleTest, CommandGetsCursorColourAndWholeScreenThenWindowBack) {
    console.clearScreen();
    console.setColour(10);
    console.printItem(letters(80, 'A'));
    // The colour changes after the text, so the sequence expected below proves that the command
    // gets the colour in force and not that of the last letters.
    console.setColour(15);
    console.flush();
    streams.terminalOutput.clear();
    console.beforeCommand();
    EXPECT_EQ(streams.terminalOutput, "\033[0;97;40m" + wholeScreenRegion + "\033[1;80H\033[?25h")
        << "past the end shows in the last column";
    streams.terminalOutput.clear();
    console.afterCommand();
    EXPECT_EQ(streams.terminalOutput, "\033[?25l" + windowRegion);
}

TEST_F(TextConsoleTest, RestoreTerminalPutsCursorAtPrintPositionOnce) {
    console.clearScreen();
    console.printLine("abc");
    console.flush();
    streams.terminalOutput.clear();
    console.restoreTerminal();
    EXPECT_EQ(streams.terminalOutput, "\033[2;1H" + std::string(terminalResetSequence));
    // The count is compared, since the captured text still holds the first call's bytes.
    const int writes = streams.terminalWrites;
    console.restoreTerminal();
    EXPECT_EQ(streams.terminalWrites, writes);
}

TEST_F(TextConsoleTest, DirectOutputGetsHeldOutputAndCursorFirst) {
    console.clearScreen();
    console.setColour(30);
    console.printItem("abc");
    console.setColour(7);
    EXPECT_EQ(streams.terminalWrites, 0) << "held until a flush";
    // Everything held goes out in one write before the report, which is written past the console,
    // so the report cannot overtake the text.
    console.prepareForDirectOutput();
    EXPECT_EQ(streams.terminalWrites, 1);
    EXPECT_TRUE(
        streams.terminalOutput.ends_with("abc\033[0;37;40m" + wholeScreenRegion + "\033[1;4H"))
        << "the report comes in the colour in force, scrolling the whole screen";
    streams.terminalOutput.clear();
    console.prepareForDirectOutput();
    EXPECT_EQ(streams.terminalOutput, "") << "a second report would overwrite the first";
    streams.terminalOutput.clear();
    console.restoreTerminal();
    EXPECT_EQ(streams.terminalOutput, terminalResetSequence) << "the cursor stays after the report";
}

// A stop and continue took the terminal away: the next print draws the whole model first.
TEST_F(TextConsoleTest, PrintAfterAStopRedrawsTheScreen) {
    console.clearScreen();
    console.printLine("abc");
    console.flush();
    streams.terminalOutput.clear();
    guard.redrawPending = true;
    console.printItem("d");
    console.flush();
    const std::string& written = streams.terminalOutput;
    EXPECT_TRUE(written.starts_with("\033[?25l" + windowRegion + "\033[1;1H\033[0;37;40mabc "));
    // Finding row 25 shows that the redraw reaches the last row, outside the text window.
    EXPECT_NE(written.find("\033[25;1H" + std::string(80, ' ')), std::string::npos);
    EXPECT_NE(written.find("\033[2;1Hd "), std::string::npos) << "the new text is in the redraw";

    streams.terminalOutput.clear();
    guard.redrawPending = true;
    console.beforeCommand();
    EXPECT_NE(streams.terminalOutput.find("\033[2;1Hd "), std::string::npos);
    EXPECT_TRUE(streams.terminalOutput.ends_with(wholeScreenRegion + "\033[2;2H\033[?25h"))
        << "a command continued in the foreground gets its cursor back after the redraw";
    console.afterCommand();

    // From here a report is taken to be on the screen, which the model knows nothing of, so the
    // flush leaves the redraw undone.
    console.prepareForDirectOutput();
    streams.terminalOutput.clear();
    guard.redrawPending = true;
    console.flush();
    EXPECT_EQ(streams.terminalOutput, "") << "a screen with a report on it is not the model's";
}

// The report is painted in place with the screen, by cursor addressing, so that a redraw
// never scrolls the screen again (each would push a copy into the terminal's history).
TEST_F(TextConsoleTest, ContinueAfterDirectOutputPaintsScreenAndThatOutputInPlace) {
    console.clearScreen();
    console.printItem("abc");
    console.prepareForDirectOutput();
    streams.terminalOutput.clear();
    console.redrawWithDirectOutput("\r\nREPORT");
    EXPECT_EQ(streams.terminalOutput, "");
    EXPECT_EQ(streams.output, "") << "nothing to draw without a stop";

    guard.redrawPending = true;
    // From {1, 4} the CR LF leads to {2, 1}; six letters then end at column 7, which is where the
    // last cursor sequence points.
    console.redrawWithDirectOutput("\r\nREPORT");
    EXPECT_NE(streams.terminalOutput.find("\033[1;1H\033[0;37;40mabc "), std::string::npos);
    EXPECT_NE(streams.terminalOutput.find("\033[2;1HREPORT "), std::string::npos);
    EXPECT_TRUE(streams.terminalOutput.ends_with(wholeScreenRegion + "\033[2;7H"))
        << "the cursor goes where the report left it";
    EXPECT_EQ(streams.output, "") << "the report was written again";
}

// A resize at the key prompt fits the screen first, then paints the report at the new width.
TEST_F(TextConsoleTest, ResizeAtTheKeyPromptPaintsTheReportAtTheNewSize) {
    console.clearScreen();
    console.printItem("abc");
    console.prepareForDirectOutput();
    streams.terminalOutput.clear();
    // The width comes first: 4 columns and 6 rows. REPORT no longer fits in one row, so REPO takes
    // row 2, RT row 3, and the cursor ends at {3, 3}.
    terminal.windowSize = {4, 6};
    guard.resizePending = true;
    console.redrawWithDirectOutput("\r\nREPORT");
    EXPECT_EQ(console.screen().rows(), 6);
    EXPECT_EQ(console.screen().columns(), 4);
    const std::string& drawn = streams.terminalOutput;
    EXPECT_NE(drawn.find("\033[2;1HREPO"), std::string::npos);
    EXPECT_NE(drawn.find("\033[3;1HRT  "), std::string::npos);
    EXPECT_EQ(drawn.find("\033[7;1H"), std::string::npos) << "a row the terminal lost";
    EXPECT_TRUE(drawn.ends_with("\033[3;3H"));
}

// While a command has the terminal, a resize draws the screen at the new size and gives the
// cursor back where the command got it, on the same text.
TEST_F(TextConsoleTest, ResizeDuringACommandKeepsItsCursorOnTheSameText) {
    console.clearScreen();
    // Twenty lines put the position at {21, 1}. A screen of 12 rows has a window of 11, so the
    // contents move up by ten rows and the position becomes {11, 1}.
    for (int row = 1; row <= 20; ++row) {
        console.printLine("line");
    }
    console.beforeCommand();
    streams.terminalOutput.clear();
    terminal.windowSize = {80, 12};
    guard.resizePending = true;
    // Called in the middle of the command, so the cursor must come out visible, as the command had
    // it.
    console.refresh();
    EXPECT_EQ(console.screen().printPosition(), (ScreenPosition{11, 1}));
    EXPECT_TRUE(streams.terminalOutput.ends_with("\033[11;1H\033[?25h"))
        << "cursor not on the same text";
    console.afterCommand();
    streams.terminalOutput.clear();
    console.printLine("next");
    console.flush();
    EXPECT_NE(streams.terminalOutput.find("\033[11;1Hnext"), std::string::npos)
        << "later lines do not follow the new size";
}

// Continued in the background after a stop, the console asks to be refreshed again until it
// has the terminal back, for no signal tells it when fg brings it in front.
TEST_F(TextConsoleTest, RefreshAsksAgainWhileTheTerminalIsAway) {
    console.clearScreen();
    console.beforeCommand();
    // The command runs and nothing is pending, so no further refresh is asked for.
    EXPECT_FALSE(console.refresh());
    guard.givenBackInBackground = true;
    EXPECT_TRUE(console.refresh());
}

TEST(TextConsoleSmallTerminalTest, ReportThatScrolledIsPaintedAsItStands) {
    FakeTerminal terminal;
    terminal.windowSize = {80, 3};
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    TextConsole console{terminal, streams, guard};
    console.clearScreen();
    console.printLine("abc");
    console.prepareForDirectOutput();
    streams.terminalOutput.clear();
    guard.redrawPending = true;
    // The position is {2, 1} on a screen of three rows. The first CR LF leads to row 3 for ONE;
    // the second scrolls the whole screen, which pushes abc off the top and leaves ONE on row 2
    // and TWO on row 3.
    console.redrawWithDirectOutput("\r\nONE\r\nTWO");
    const std::string& drawn = streams.terminalOutput;
    EXPECT_EQ(drawn.find("abc"), std::string::npos) << "scrolled off by the report";
    EXPECT_NE(drawn.find("\033[2;1HONE "), std::string::npos);
    EXPECT_NE(drawn.find("\033[3;1HTWO "), std::string::npos);
    // A line feed or ESC D on the bottom row would scroll, so neither may occur in a redraw.
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << "the redraw scrolls";
    EXPECT_EQ(drawn.find("\033D"), std::string::npos) << "the redraw scrolls";
    EXPECT_TRUE(drawn.ends_with("\033[3;4H"));
}

// Sent to the background and brought back while output was held: the wait for the
// foreground comes before any byte, and what follows it is the whole screen.
TEST_F(TextConsoleTest, HeldOutputWaitsForTheForegroundThenRedraws) {
    console.clearScreen();
    console.printLine("abc");
    console.flush();
    streams.terminalOutput.clear();
    const int writes = streams.terminalWrites;
    // The print below must stay held, as the continue is met just when the flush waits.
    guard.continuedOnWait = true;
    console.printItem("d");
    EXPECT_EQ(streams.terminalWrites, writes);
    console.flush();
    EXPECT_EQ(streams.terminalWrites, writes + 1);
    EXPECT_TRUE(streams.terminalOutput.starts_with("\033[?25l" + windowRegion +
                                                   "\033[1;1H\033[0;37;40mabc "))
        << "the continue was not met with a redraw";
}

TEST(GuardedTextConsoleTest, TerminalIsHeldFromStartToRestore) {
    struct GuardCase {
        const char* name;
        bool outputRedirected;
        int holds;
    };
    const std::vector<GuardCase> cases = {
        {"terminal", false, 1},
        {"redirected", true, 0},
    };
    for (const GuardCase& guardCase : cases) {
        SCOPED_TRACE(guardCase.name);
        FakeTerminal terminal;
        FakeTerminalGuard guard;
        FakeStandardStreams streams;
        streams.outputIsRedirected = guardCase.outputRedirected;
        TextConsole console(terminal, streams, guard);
        // The constructor itself takes hold, before anything is drawn; with redirected output
        // there is no screen to give back, so the guard is left alone.
        EXPECT_EQ(guard.holds, guardCase.holds);
        EXPECT_EQ(guard.held, guardCase.holds == 1);
        if (guard.held) {
            EXPECT_EQ(guard.giveBack, terminalResetSequence);
        }
        console.restoreTerminal();
        EXPECT_FALSE(guard.held);
        EXPECT_EQ(guard.releases, guardCase.holds);
    }
}

TEST(RedirectedTextConsoleTest, FitRuleOnOwnColumnCounterWithCrLf) {
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    streams.outputIsRedirected = true;
    TextConsole console(terminal, streams, guard);
    console.clearScreen();
    console.setColour(30);
    // The 79 signs leave one column, so title goes to a new line. Then ab and 78 letters fill
    // exactly 80 columns without a break, and d breaks the line. The colour and the command calls
    // add no bytes to the output.
    console.printItem(std::string(79, '='));
    console.printLine("title");
    console.printLine("");
    console.printItem("ab");
    console.printItem(std::string(78, 'c'));
    console.printItem("d");
    console.beforeCommand();
    console.afterCommand();
    console.restoreTerminal();
    EXPECT_EQ(streams.output,
              std::string(79, '=') + "\r\ntitle\r\n\r\nab" + std::string(78, 'c') + "\r\nd");
    // Clearing goes to the controlling terminal and not into the redirected text.
    EXPECT_EQ(terminal.controllingTerminalClears, 1);
    EXPECT_EQ(streams.terminalOutput, "");
    EXPECT_TRUE(console.screen().rowText(1).find_first_not_of(' ') == std::string::npos)
        << "redirected text does not reach the screen";
}

// Each way the held transcript leaves the console: the printed lines go out whole, in one
// write, and nothing is written before.
TEST(RedirectedTextConsoleTest, HeldLinesGoOutInOneWriteAtEachHandOver) {
    struct SendCase {
        const char* name;
        // Lambdas without captures convert to this plain function pointer; the console comes in as
        // the argument, since each case builds its own.
        void (*send)(TextConsole&);
    };
    const SendCase cases[] = {
        {"flush", [](TextConsole& console) { console.flush(); }},
        {"before a command", [](TextConsole& console) { console.beforeCommand(); }},
        {"before a report", [](TextConsole& console) { console.prepareForDirectOutput(); }},
        {"terminal given back", [](TextConsole& console) { console.restoreTerminal(); }},
    };
    for (const SendCase& sendCase : cases) {
        SCOPED_TRACE(sendCase.name);
        FakeTerminal terminal;
        FakeTerminalGuard guard;
        FakeStandardStreams streams;
        streams.outputIsRedirected = true;
        TextConsole console(terminal, streams, guard);
        console.printLine("");
        console.printLine("created");
        console.printItem("thanks");
        EXPECT_EQ(streams.outputWrites, 0);
        sendCase.send(console);
        EXPECT_EQ(streams.output, "\r\ncreated\r\nthanks");
        EXPECT_EQ(streams.outputWrites, 1);
    }
}

// Held bytes never outgrow the room made at the start: a longer text goes out in pieces, whole
// and in order.
TEST(RedirectedTextConsoleTest, TextLongerThanTheRoomGoesOutWholeAndInOrder) {
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    streams.outputIsRedirected = true;
    TextConsole console(terminal, streams, guard);
    std::string expected;
    // These lengths are far past a row's 80 columns, yet expected has no line end within a text:
    // in redirected output a long text is not split to fit.
    for (const std::size_t length : {std::size_t{700}, std::size_t{700}, std::size_t{3000}}) {
        // The letter depends on the bytes so far, 0, 702 and 1404, which gives a, c and e, so
        // pieces out of order would show.
        const std::string text(length, static_cast<char>('a' + expected.size() % 7));
        console.printLine(text);
        expected += text + "\r\n";
    }
    console.flush();
    EXPECT_EQ(streams.output, expected);
}

}  // namespace
}  // namespace talmerix

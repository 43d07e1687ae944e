/*
 * Shows the transcript of a run on a TextConsole built over fakes and compares the result in three
 * forms: the cells of the screen, the escape sequences sent to a terminal, and the plain text of a
 * redirected run. The first and the last share wholeRunRows as their expectation, so a changed
 * text or row has to be changed there once. showWholeRun gives the blocks in the order those rows
 * assume.
 */
#include "console/ConsoleTranscript.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/FakeStandardStreams.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeTerminalGuard.h"

namespace talmerix {
namespace {

// Byte CDh is the double horizontal line of code page 437, which a terminal gets as U+2550. At 79
// characters the rule leaves the last of 80 columns free.
const std::string rule(79, '\xCD');

// Rows count from 1. The attribute is a text-mode colour byte: the low four bits are the
// foreground and the top bit blinks, so 8Eh is the yellow of 0Eh, blinking.
struct ExpectedRow {
    int row;
    std::string text;
    int attribute;
};

// The screen of a whole run on 80 by 25, as written out here: the rows with text, each with
// its colour; every other row of the 25 is blank.
const std::vector<ExpectedRow>& wholeRunRows() {
    const int white = 0x0F;
    // The blanks at the end of rows 2 and 7 belong to the texts: their colour is checked and a
    // redirected run writes them.
    static const std::vector<ExpectedRow> rows = {
        {1, rule, 0x0A},
        {2, "    TALMERIX.EXE  -  KORVANE NODELIST-TO-TEXT CONVERTER  -  VERSION 1.00 ", 0x0E},
        {3, "Written by the talmerix developers of the Amber Harbour BBS, net node 318/42", 0x09},
        {4, rule, 0x0A},
        {5, "Creating TALMERIX.BBS file now...", 0x8E},
        {7, "TALMERIX.BBS file has been created. ", white},
        {12, "Thank You for using this program!  If you would like to see any enhancements", white},
        {13, "made to this program, call the Amber Harbour BBS (318/42), 555-0147", white},
        {14, "If you like this program, and would like to see more of this quality-type", white},
        {15, "software, please feel free to make a small contribution to the address", white},
        {16, "listed in the documentation.", white},
    };
    return rows;
}

// Banner, progress and closing follow one another down the screen, so another order would move the
// texts to other rows.
void showWholeRun(ConsoleTranscript& transcript) {
    transcript.showBanner();
    transcript.showProgress();
    transcript.showClosing();
}

// The program's texts, blanks included, have the lengths that keep each on a row of its own;
// the two free ones keep their fixed parts.
TEST(ConsoleTranscriptTest, WrittenOutTextsHaveTheirLengths) {
    namespace text = transcriptText;
    // Counted by hand rather than taken from the texts, so that an edit which changes a length
    // shows up here. The 33 of the progress text is also the width of the blinking stretch checked
    // below.
    const std::vector<std::pair<std::string_view, std::size_t>> lengths = {
        {text::title, 73},       {text::notice, 76},      {text::progress, 33},
        {text::created, 36},     {text::thankYou[0], 76}, {text::thankYou[1], 67},
        {text::thankYou[2], 73}, {text::thankYou[3], 70}, {text::thankYou[4], 28},
    };
    for (const auto& [shown, length] : lengths) {
        EXPECT_EQ(shown.size(), length) << shown;
    }
    EXPECT_EQ(std::size(text::thankYou), 5u);
    EXPECT_TRUE(text::thankYou[1].starts_with("made to this program, call "));
    EXPECT_NE(text::thankYou[1].find("555-01"), std::string_view::npos);
}

TEST(ConsoleTranscriptTest, SuccessfulRunFillsRowsOneToSeventeen) {
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    TextConsole console(terminal, streams, guard);
    ConsoleTranscript transcript(console);
    showWholeRun(transcript);

    const Screen& screen = console.screen();
    // 26 entries let rows 1 to 25 serve as indices; entry 0 stays unused.
    std::vector<bool> rowWithText(26, false);
    for (const ExpectedRow& expected : wholeRunRows()) {
        SCOPED_TRACE("row " + std::to_string(expected.row));
        rowWithText[static_cast<std::size_t>(expected.row)] = true;
        // Padding to 80 makes the comparison cover the whole row: 33 characters of row 5 and 47
        // blanks. The subtraction is unsigned, so an expected text must not be longer than 80.
        const std::string padded = expected.text + std::string(80 - expected.text.size(), ' ');
        EXPECT_EQ(screen.rowText(expected.row), padded);
        // Colour is compared under the text alone; of the blanks beyond it, just the blink bit is
        // checked, further down.
        for (int column = 1; column <= static_cast<int>(expected.text.size()); ++column) {
            ASSERT_EQ(screen.cell(expected.row, column).attribute, expected.attribute)
                << "column " << column;
        }
    }
    for (int row = 1; row <= 25; ++row) {
        if (!rowWithText[static_cast<std::size_t>(row)]) {
            EXPECT_EQ(screen.rowText(row), std::string(80, ' ')) << "row " << row;
        }
        for (int column = 1; column <= 80; ++column) {
            const bool blinking = (screen.cell(row, column).attribute & blinkBit) != 0;
            // Looks at all 2000 cells, so that blinking which leaks past the progress text is
            // found.
            ASSERT_EQ(blinking, row == 5 && column <= 33) << row << "," << column;
        }
    }
    // The last text is on row 16 and ends its line, which leaves the position at the start of row
    // 17.
    EXPECT_EQ(screen.printPosition(), (ScreenPosition{17, 1}));
}

// A window larger than the cap costs no more than the cap and shows what a window of the
// cap's size shows.
TEST(ConsoleTranscriptTest, HugeWindowIsCappedAndShowsTheCappedTranscript) {
    // The defaulted comparison takes in the size, the cells and the end position together.
    struct Shown {
        int rows;
        int columns;
        std::vector<std::string> cells;
        ScreenPosition end;
        bool operator==(const Shown&) const = default;
    };
    const auto transcriptOn = [](TerminalSize size) {
        FakeTerminal terminal;
        terminal.windowSize = size;
        FakeTerminalGuard guard;
        FakeStandardStreams streams;
        TextConsole console(terminal, streams, guard);
        ConsoleTranscript transcript(console);
        showWholeRun(transcript);
        const Screen& screen = console.screen();
        Shown shown{screen.rows(), screen.columns(), {}, screen.printPosition()};
        // Row 17 is where the transcript ends, so later rows are not compared. Each cell adds two
        // characters, its byte and its attribute, and a difference in colour alone therefore
        // counts too.
        for (int row = 1; row <= 17; ++row) {
            std::string cells;
            for (int column = 1; column <= screen.columns(); ++column) {
                cells += static_cast<char>(screen.cell(row, column).byte);
                cells += static_cast<char>(screen.cell(row, column).attribute);
            }
            shown.cells.push_back(cells);
        }
        return shown;
    };
    constexpr int cap = Screen::largestSide;
    // Each side is capped on its own: a window huge in one direction keeps its 25 or 80 in the
    // other.
    const std::vector<std::pair<TerminalSize, TerminalSize>> cases = {
        {{65535, 65535}, {cap, cap}},
        {{65535, 25}, {cap, 25}},
        {{80, 65535}, {80, cap}},
    };
    for (const auto& [huge, capped] : cases) {
        SCOPED_TRACE(std::to_string(huge.columns) + " by " + std::to_string(huge.rows));
        const Shown shown = transcriptOn(huge);
        EXPECT_EQ(shown.rows, capped.rows);
        EXPECT_EQ(shown.columns, capped.columns);
        EXPECT_TRUE(shown == transcriptOn(capped));
    }
}

TEST(ConsoleTranscriptTest, TerminalGetsOneWritePerBlockInColour) {
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    TextConsole console(terminal, streams, guard);
    ConsoleTranscript transcript(console);

    transcript.showBanner();
    EXPECT_EQ(streams.terminalWrites, 1);
    // Hides the cursor and limits scrolling to rows 1 to 24. Setting the scrolling region moves
    // the cursor home, hence the save before it and the restore after. An octal escape ends after
    // three digits, so \0337 is ESC followed by the character 7.
    EXPECT_TRUE(streams.terminalOutput.starts_with("\033[?25l\0337\033[1;24r\0338"));
    std::string ruleGlyphs;
    for (int count = 0; count < 79; ++count) {
        ruleGlyphs += "\u2550";
    }
    // Attribute 0Ah is bright green on black, in terminal codes 92 and 40; the leading 0 drops
    // earlier settings.
    EXPECT_NE(streams.terminalOutput.find("\033[0;92;40m" + ruleGlyphs), std::string::npos);

    transcript.showProgress();
    EXPECT_EQ(streams.terminalWrites, 2);
    // Attribute 8Eh becomes 5 for blinking and 93 for bright yellow.
    EXPECT_NE(streams.terminalOutput.find("\033[0;5;93;40mCreating"), std::string::npos);

    transcript.showClosing();
    EXPECT_EQ(streams.terminalWrites, 3);
    console.restoreTerminal();
    // The cursor is put on row 17 before the reset, so what the shell prints next starts below the
    // transcript.
    EXPECT_TRUE(
        streams.terminalOutput.ends_with("\033[17;1H" + std::string(terminalResetSequence)));
}

TEST(ConsoleTranscriptTest, RedirectedRunWritesTheTextWithCrLf) {
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    streams.outputIsRedirected = true;
    TextConsole console(terminal, streams, guard);
    ConsoleTranscript transcript(console);
    showWholeRun(transcript);
    console.restoreTerminal();

    // The rows of the screen, the blank ones among them, each ended by CR LF.
    std::string expected;
    int row = 1;
    for (const ExpectedRow& shown : wholeRunRows()) {
        // Rows without text become bare line ends: one for row 6, then four for rows 8 to 11.
        for (; row < shown.row; ++row) {
            expected += "\r\n";
        }
        expected += shown.text + "\r\n";
        ++row;
    }
    EXPECT_EQ(streams.output, expected);
    // No escape sequence is written in a redirected run, yet the controlling terminal is still
    // cleared once.
    EXPECT_EQ(streams.terminalOutput, "");
    EXPECT_EQ(terminal.controllingTerminalClears, 1);
}

}  // namespace
}  // namespace talmerix

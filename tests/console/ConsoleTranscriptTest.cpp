/*
 * Runs the banner, progress and closing blocks, in that order, through a TextConsole built on fake
 * terminal, guard and streams. The outcome is checked as cells of the screen model, as escape
 * sequences written to the terminal, and as the plain CR LF text of a redirected run. The order
 * matters because a block starts at the print position the one before it left. Another test
 * compares a window far above the size limit with a window exactly at it.
 */
#include "console/ConsoleTranscript.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fakes/FakeStandardStreams.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeTerminalGuard.h"

namespace talmerix {
namespace {

// The byte stays 0xCD in the screen model and in redirected output; the terminal gets the three
// UTF-8 bytes of U+2550 for it.
const std::string rule(79, '\xCD');

struct ExpectedRow {
    int row;
    std::string text;
    // The low four bits are the palette colour and 0x80 is the blink bit, so 0x8E is blinking
    // colour 14.
    int attribute;
};

void showWholeRun(ConsoleTranscript& transcript) {
    transcript.showBanner();
    transcript.showProgress();
    transcript.showClosing();
}

TEST(ConsoleTranscriptTest, FreeTextsHaveTheirLengths) {
    // The row test pads texts to 80 columns with unsigned arithmetic, so a text longer than 80
    // characters would ask for a huge string there instead of failing cleanly.
    EXPECT_EQ(transcriptText::notice.size(), 76u);
    const std::string_view secondThanks = transcriptText::thankYou[1];
    EXPECT_EQ(secondThanks.size(), 67u);
    EXPECT_TRUE(secondThanks.starts_with("made to this program, call "));
    EXPECT_NE(secondThanks.find("555-01"), std::string_view::npos);
}

TEST(ConsoleTranscriptTest, SuccessfulRunFillsRowsOneToSeventeen) {
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeStandardStreams streams;
    TextConsole console(terminal, streams, guard);
    ConsoleTranscript transcript(console);
    showWholeRun(transcript);

    const int white = 0x0F;
    // Rows missing from this list, 6, 8 to 11 and 17 to 25, must be blank, and the loop further
    // down checks them.
    const std::vector<ExpectedRow> rows = {
        {1, rule, 0x0A},
        {2, std::string(transcriptText::title), 0x0E},
        {3, std::string(transcriptText::notice), 0x09},
        {4, rule, 0x0A},
        {5, std::string(transcriptText::progress), 0x8E},
        {7, std::string(transcriptText::created), white},
        {12, std::string(transcriptText::thankYou[0]), white},
        {13, std::string(transcriptText::thankYou[1]), white},
        {14, std::string(transcriptText::thankYou[2]), white},
        {15, std::string(transcriptText::thankYou[3]), white},
        {16, std::string(transcriptText::thankYou[4]), white},
    };
    const Screen& screen = console.screen();
    // 26 entries let the row numbers 1 to 25 serve as indexes directly; entry 0 stays unused.
    std::vector<bool> rowWithText(26, false);
    for (const ExpectedRow& expected : rows) {
        SCOPED_TRACE("row " + std::to_string(expected.row));
        rowWithText[static_cast<std::size_t>(expected.row)] = true;
        const std::string padded = expected.text + std::string(80 - expected.text.size(), ' ');
        EXPECT_EQ(screen.rowText(expected.row), padded);
        // Attributes are compared under the text alone, not under the padding. ASSERT ends the
        // test at the first wrong cell, which avoids up to 80 failures for one wrong colour.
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
            // The progress text is 33 characters long, so column 34 of row 5 must already be
            // steady, like the cells of the other rows.
            ASSERT_EQ(blinking, row == 5 && column <= 33) << row << "," << column;
        }
    }
    // The last text stands on row 16 and ends with a line end, which leaves the position at the
    // start of row 17.
    EXPECT_EQ(screen.printPosition(), (ScreenPosition{17, 1}));
}

// A window larger than the cap costs no more than the cap and shows what a window of the
// cap's size shows.
TEST(ConsoleTranscriptTest, HugeWindowIsCappedAndShowsTheCappedTranscript) {
    struct Shown {
        int rows;
        int columns;
        std::vector<std::string> cells;
        ScreenPosition end;
        bool operator==(const Shown&) const = default;
    };
    // Each call builds its own fakes, so two runs share no state and can be compared. The size is
    // set before the console exists.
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
        // The transcript ends on row 17, so the rows below are left out. A cell adds its byte and
        // then its attribute, which makes a colour difference fail the comparison just as a text
        // difference does.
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
    // The second and third cases exceed the cap on one side only; the other side must come through
    // unchanged.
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
    // The cursor is hidden, then the scroll region is set to rows 1 to 24 between a cursor save
    // and restore, because setting a region moves the cursor. An octal escape takes at most three
    // digits, so "\0337" is ESC followed by the character 7.
    EXPECT_TRUE(streams.terminalOutput.starts_with("\033[?25l\0337\033[1;24r\0338"));
    std::string ruleGlyphs;
    // The glyph is three bytes long, so the string constructor that repeats a single char cannot
    // build this row.
    for (int count = 0; count < 79; ++count) {
        ruleGlyphs += "\u2550";
    }
    EXPECT_NE(streams.terminalOutput.find("\033[0;92;40m" + ruleGlyphs), std::string::npos);

    transcript.showProgress();
    EXPECT_EQ(streams.terminalWrites, 2);
    EXPECT_NE(streams.terminalOutput.find("\033[0;5;93;40mCreating"), std::string::npos);

    transcript.showClosing();
    EXPECT_EQ(streams.terminalWrites, 3);
    console.restoreTerminal();
    // Restoring moves the cursor to the print position first, so whatever is written to the
    // terminal next starts on row 17, below the transcript.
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

    // The four bare line ends after the "created" line are rows 8 to 11 of the screen version,
    // which puts the thanks on row 12 in both forms.
    const std::string expected =
        rule + "\r\n" + std::string(transcriptText::title) + "\r\n" +
        std::string(transcriptText::notice) + "\r\n" + rule + "\r\n" +
        "Creating TALMERIX.BBS file now...\r\n"
        "\r\n"
        "TALMERIX.BBS file has been created. \r\n"
        "\r\n\r\n\r\n\r\n"
        "Thank You for using this program!  If you would like to see any enhancements\r\n" +
        std::string(transcriptText::thankYou[1]) +
        "\r\n"
        "If you like this program, and would like to see more of this quality-type\r\n"
        "software, please feel free to make a small contribution to the address\r\n"
        "listed in the documentation.\r\n";
    EXPECT_EQ(streams.output, expected);
    EXPECT_EQ(streams.terminalOutput, "");
    // The controlling terminal is still cleared once, although no drawing goes to the terminal
    // stream.
    EXPECT_EQ(terminal.controllingTerminalClears, 1);
}

}  // namespace
}  // namespace talmerix

/*
 * Runs the real program in a tmux pane and checks the screen a user is left with, once for a
 * successful run and twice for a missing nodelist. The tests write their input files, if any, into
 * the temporary folder before startRun, then poll until the pane's script touches "done". That
 * happens after AFTER is printed, so the rows captured next are final. Row numbers in expected
 * rows count from 1, while indexes into the captured pane count from 0.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"
#include "errors/ErrorNumbers.h"
#include "errors/MessageTable.h"

namespace talmerix {
namespace {

class TranscriptTmuxTest : public TmuxRunTest {};

TEST_F(TranscriptTmuxTest, SuccessfulRunShowsTheRowMapAndLeavesTerminalReset) {
    std::ifstream sample(std::string(TALMERIX_SOURCE_DIR) + "/examples/NODELIST.BBS",
                         std::ios::binary);
    std::stringstream content;
    content << sample.rdbuf();
    const std::string nodelist = content.str();
    // A sample that could not be opened also reads as empty, so this stops the test before it runs
    // on no input.
    ASSERT_FALSE(nodelist.empty());
    folder_.writeFile("NODELIST.BBS", nodelist);
    folder_.writeFile("NODELIST.TMP", nodelist);
    startRun();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";

    const auto pane = paneRowsNow();
    const std::vector<ExpectedRow> rows = fullTranscriptRows();
    expectRows(pane, rows);
    // Index 17 is row 18: the shell prints a carriage return and line feed before AFTER, which
    // moves it one row down from row 17.
    EXPECT_EQ(pane[17].text, "AFTER") << "the cursor was left on row 17, column 1";
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), "0\n");
}

// The line on standard error, this terminal, comes once the report is answered and the
// terminal given back: on the row below the key prompt, every row above as it was.
TEST_F(TranscriptTmuxTest, FailureLineComesBelowTheReportAndKeepsTheRowMap) {
    startRun();
    const auto promptRow = [&](const std::vector<PaneRow>& pane) {
        for (std::size_t index = 0; index < pane.size(); ++index) {
            if (pane[index].text == reportText::keyPrompt) {
                return static_cast<int>(index);
            }
        }
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return promptRow(paneRowsNow()) >= 0; })) << "no key prompt";
    // Captured before the key is sent, as the reference for the row-by-row comparison after the
    // run.
    const auto prompted = paneRowsNow();
    const int prompt = promptRow(prompted);
    tmux("send-keys Enter");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the key did not end the run";

    const auto pane = paneRowsNow();
    expectRows(pane, bannerRows());
    for (int row = 0; row <= prompt; ++row) {
        EXPECT_EQ(pane[static_cast<std::size_t>(row)].text,
                  prompted[static_cast<std::size_t>(row)].text)
            << "row " << row + 1 << " changed";
    }
    const std::string line =
        "talmerix: error 53: File not found: NODELIST.TMP (the staging copy "
        "of NODELIST.BBS) in " +
        folder_.path().string();
    const std::size_t lineRow = static_cast<std::size_t>(prompt) + 1;
    // The text before the folder path is already 87 characters, so in 80 columns the line wraps;
    // joining two rows restores it as long as the path has at most 73 characters.
    EXPECT_EQ(pane[lineRow].text + pane[lineRow + 1].text, line)
        << "the line is not on the rows below the key prompt";
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), "53\n");
}

// With the transcript piped into a program that shows it on the same terminal a moment later,
// the line on standard error still comes below the report, on a row of its own.
TEST_F(TranscriptTmuxTest, FailureLineComesBelowAPipedTranscript) {
    // Standard error bypasses the pipe and goes straight to the pane, so the 0.3 second delay
    // would expose a failure line written too early. The status file would hold the pipe command's
    // status, not the program's.
    startRun(PaneRun{.pipeTo = "(sleep 0.3; cat)"});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    const auto rowOf = [&](std::string_view text) {
        for (std::size_t index = 0; index < pane.size(); ++index) {
            if (pane[index].text.find(text) != std::string::npos) {
                return static_cast<int>(index);
            }
        }
        return -1;
    };
    const int report = rowOf(messageText(errorNumber::fileNotFound));
    const int line = rowOf("talmerix: error 53");
    ASSERT_GE(report, 0) << "no report";
    ASSERT_GE(line, 0) << "no failure line";
    EXPECT_GT(line, report) << "the line came before the piped transcript";
    // rowOf matches anywhere in a row, so the start needs its own check.
    EXPECT_TRUE(pane[static_cast<std::size_t>(line)].text.starts_with("talmerix: error 53"))
        << "the line does not start a row";
}

}  // namespace
}  // namespace talmerix

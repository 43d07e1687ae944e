/*
 * Runs the program once on the example nodelist in a tmux pane and checks the finished screen, the
 * terminal state and the exit status.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"

namespace talmerix {
namespace {

class TranscriptTmuxTest : public TmuxRunTest {};

TEST_F(TranscriptTmuxTest, SuccessfulRunShowsTheRowMapAndLeavesTerminalReset) {
    std::ifstream sample(std::string(TALMERIX_SOURCE_DIR) + "/examples/NODELIST.BBS",
                         std::ios::binary);
    std::stringstream content;
    content << sample.rdbuf();
    const std::string nodelist = content.str();
    ASSERT_FALSE(nodelist.empty());
    folder_.writeFile("NODELIST.BBS", nodelist);
    folder_.writeFile("NODELIST.TMP", nodelist);
    startRun();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";

    const auto pane = paneRowsNow();
    const std::vector<ExpectedRow> rows = fullTranscriptRows();
    expectRows(pane, rows);
    // The pane's rows count from 0 here, so index 17 is screen row 18: from row 17, the shell's CR
    // LF before AFTER moves down one row.
    EXPECT_EQ(pane[17].text, "AFTER") << "the cursor was left on row 17, column 1";
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), "0\n");
}

}  // namespace
}  // namespace talmerix

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "RunChecks.h"
#include "RunHolds.h"
#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"
#include "errors/MessageTable.h"

namespace talmerix {
namespace {

constexpr auto settleTime = std::chrono::milliseconds(300);
const std::string heldWindow = "0 23\n";
const std::string wholeScreen = "0 24\n";

class ScreenTmuxTest : public TmuxRunTest {
protected:
    // The index of the pane row that holds the text, or -1.
    int rowWith(const std::vector<PaneRow>& pane, std::string_view text) const {
        for (std::size_t index = 0; index < pane.size(); ++index) {
            if (pane[index].text.find(text) != std::string::npos) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
};

// Ctrl-Z mid-listing, with the blinking progress colour in force: the shell gets the
// terminal as it had it, and fg gives the run its screen back exactly.
TEST_F(ScreenTmuxTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    folder_.writeFile(nodelistName, sampleNodelist());
    StoppedListing listing;
    ASSERT_TRUE(listing.place(folder_));
    startRun(PaneRun{.stopAndContinue = true});
    ASSERT_TRUE(waitFor([&] {
        return folder_.exists("pid") && paneRowsNow()[4].text == transcriptText::progress;
    })) << "the run did not reach the listing";
    std::this_thread::sleep_for(settleTime);
    kill(std::stoi(folder_.readFile("pid")), SIGTSTP);
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the run did not stop";
    std::this_thread::sleep_for(settleTime);

    EXPECT_TRUE(cursorShown()) << "the shell got a hidden cursor";
    EXPECT_EQ(scrollRegion(), wholeScreen);
    EXPECT_EQ(folder_.readFile("stty.stopped"), folder_.readFile("stty.before"));
    const auto stopped = paneRowsNow();
    const int row = rowWith(stopped, "STOPPED");
    ASSERT_GE(row, 0);
    const PaneRow& shellRow = stopped[static_cast<std::size_t>(row)];
    const std::size_t start = shellRow.text.find("STOPPED");
    for (std::size_t index = start; index < start + 7; ++index) {
        EXPECT_EQ(shellRow.pens[index].foreground, 39) << "the shell writes in the run's colour";
        EXPECT_FALSE(shellRow.pens[index].blink);
    }

    folder_.writeFile("go", "");
    EXPECT_TRUE(waitFor([&] { return !cursorShown() && scrollRegion() == heldWindow; }))
        << "the run did not take the terminal again";
    listing.resume();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    expectRows(pane, fullTranscriptRows());
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), "0\n");
}

// The interpreter writes in the colour in force (15 for the copy), over the whole screen
// with the cursor shown.
TEST_F(ScreenTmuxTest, CommandGetsTheColourInForceAndTheWholeScreen) {
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(
        "case \"$2\" in COPY*) printf '\\r\\nFROMCMD\\r\\n'; tmux display -p "
        "'#{scroll_region_upper} #{scroll_region_lower} #{cursor_flag}' > during ;; esac");
    startRun();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    expectRows(pane, {{5, "FROMCMD", 97, false}});
    EXPECT_EQ(folder_.readFile("during"), "0 24 1\n")
        << "region and cursor while the interpreter ran";
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), "0\n");
}

// A report after the progress line comes in colour 7, not blinking; the key prompt has the
// whole screen; an arrow key answers it whole, leaving nothing for the shell.
TEST_F(ScreenTmuxTest, ReportInTheColourInForceAndKeyPromptTakesAWholeArrowKey) {
    folder_.writeFile(nodelistName, sampleNodelist());
    std::filesystem::copy_file(VANISHING_INTERPRETER_BINARY, folder_ / "INTERP");
    interpreter_ = (folder_ / "INTERP").string();
    startRun(PaneRun{.readLeftover = true});
    ASSERT_TRUE(waitFor([&] { return rowWith(paneRowsNow(), reportText::keyPrompt) >= 0; }))
        << "no key prompt";
    std::this_thread::sleep_for(settleTime);
    EXPECT_EQ(scrollRegion(), wholeScreen) << "the prompt scrolls inside the text window";
    const auto prompted = paneRowsNow();
    const int reportRow = rowWith(prompted, reportText::noLineNumberIn);
    ASSERT_GT(reportRow, rowWith(prompted, transcriptText::progress));
    for (const Pen& pen : prompted[static_cast<std::size_t>(reportRow)].pens) {
        EXPECT_EQ(pen.foreground, 37);
        EXPECT_FALSE(pen.blink) << "the report blinks";
    }
    tmux("send-keys Up");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the key did not end the run";
    expectTerminalReset(paneRowsNow());
    EXPECT_EQ(folder_.readFile("leftover"), "") << "part of the key reached the shell";
}

// Keys typed while the transcript shows do not appear in it.
TEST_F(ScreenTmuxTest, TypedKeysDoNotShowInTheTranscript) {
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(std::string(copyThenAwaitLease));
    StagingLease lease;
    startRun();
    ASSERT_TRUE(lease.take(folder_));
    ASSERT_TRUE(waitFor([&] {
        return paneRowsNow()[3].text == withoutTrailingBlanks(bannerRows()[3].text);
    })) << "the run did not reach the open";
    std::this_thread::sleep_for(settleTime);
    tmux("send-keys xyz");
    std::this_thread::sleep_for(settleTime);
    lease.release();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    EXPECT_EQ(rowWith(pane, "xyz"), -1) << "typed keys were echoed";
    expectRows(pane, fullTranscriptRows());
    expectTerminalReset(pane);
}

}  // namespace
}  // namespace talmerix

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "RunChecks.h"
#include "RunHolds.h"
#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"
#include "errors/MessageTable.h"

namespace talmerix {
namespace {

constexpr auto keyDelivery = std::chrono::milliseconds(100);
const std::string heldWindow = "0 23\n";
const std::string wholeScreen = "0 24\n";

std::string readTextFile(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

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
    kill(std::stoi(folder_.readFile("pid")), SIGTSTP);
    // The shell writes STOPPED after the program gave the terminal back.
    ASSERT_TRUE(waitFor([&] { return rowWith(paneRowsNow(), "STOPPED") >= 0; }))
        << "the run did not stop";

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

// The interpreter runs over the whole screen with the cursor shown; what it writes to its
// standard error (where a copy reports a missing file) reaches nobody.
TEST_F(ScreenTmuxTest, CommandGetsTheWholeScreenAndItsErrorOutputIsDropped) {
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(
        "case \"$2\" in COPY*) printf '\\r\\nFROMCMD\\r\\n' >&2; tmux display -p "
        "'#{scroll_region_upper} #{scroll_region_lower} #{cursor_flag}' > during ;; esac");
    startRun();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    EXPECT_EQ(rowWith(pane, "FROMCMD"), -1) << "the interpreter's error output reached the screen";
    expectRows(pane, fullTranscriptRows());
    EXPECT_EQ(folder_.readFile("during"), "0 24 1\n")
        << "region and cursor while the interpreter ran";
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), "0\n");
}

// Keys typed while a slow copy runs stay in the terminal for the shell, every byte of them,
// and the transcript keeps its rows.
TEST_F(ScreenTmuxTest, KeysTypedDuringARunReachTheShellAfterIt) {
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(
        "case \"$2\" in COPY*) : > copying; while [ ! -e typed ]; do sleep 0.02; done ;; esac");
    startRun(PaneRun{.readLeftover = true});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("copying"); })) << "the copy did not start";
    tmux("send-keys -l 'typed ahead'");
    folder_.writeFile("typed", "");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    EXPECT_EQ(folder_.readFile("leftover"), "typed ahead");
    const auto pane = paneRowsNow();
    expectRows(pane, fullTranscriptRows());
    expectTerminalReset(pane);
}

// Standard output on a second terminal: the transcript is drawn there, row for row, and the
// controlling terminal is asked nothing.
TEST_F(ScreenTmuxTest, OutputOnASecondTerminalKeepsItsRowMap) {
    folder_.writeFile(nodelistName, sampleNodelist());
    tmux("new-session -d -s second -x " + std::to_string(paneColumns) + " -y " +
         std::to_string(paneRows) + " 'exec sleep 600'");
    std::string second = tmux("display -p -t second '#{pane_tty}'");
    while (!second.empty() && second.back() == '\n') {
        second.pop_back();
    }
    ASSERT_FALSE(second.empty()) << "no second terminal";
    startRun(PaneRun{.readLeftover = true, .outputTerminal = second});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    auto rows = parseCapture(tmux("capture-pane -p -e -t second"));
    rows.resize(paneRows);
    expectRows(rows, fullTranscriptRows());
    EXPECT_EQ(folder_.readFile("leftover"), "") << "something reached the shell";
}

// On terminals of two and three rows the text window of one and two rows scrolls: what the
// window shows at the end is the last row of the transcript and nothing of the rows before.
// A terminal of one row gets the window of a two-row screen.
TEST_F(ScreenTmuxTest, TinyWindowsScroll) {
    folder_.writeFile(nodelistName, sampleNodelist());
    const std::string lastLine(transcriptText::thankYou[4]);
    struct Case {
        int rows;
        std::vector<std::string> shown;
    };
    const Case cases[] = {{1, {"AFTER"}}, {2, {"", "AFTER"}}, {3, {lastLine, "", "AFTER"}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.rows) + " rows");
        std::filesystem::remove(folder_ / "done");
        startRun(PaneRun{.rows = test.rows});
        ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
        const auto pane = parseCapture(tmux("capture-pane -p -e"));
        for (std::size_t row = 0; row < test.shown.size(); ++row) {
            ASSERT_LT(row, pane.size());
            EXPECT_EQ(pane[row].text, test.shown[row]) << "row " << row + 1;
        }
        endServer();
    }
}

class OrphanedRunTest : public ScreenTmuxTest, public ::testing::WithParamInterface<bool> {};

// Started in the background of a job that has ended, the program's process group is
// orphaned: no stop reaches it and no fg ever comes, so the run writes on, as a program
// without job control does, and ends with its listing instead of waiting for ever; so too
// where SIGTTOU is ignored and only a SIGSTOP would stop the group.
TEST_P(OrphanedRunTest, EndsWithoutAForeground) {
    folder_.writeFile(nodelistName, sampleNodelist());
    startRun(PaneRun{.orphanedInBackground = true, .ttouIgnored = GetParam()});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run waits for ever";
    EXPECT_EQ(folder_.readFile(listingName), sampleListing());
    EXPECT_FALSE(folder_.exists(stagingName));
}

INSTANTIATE_TEST_SUITE_P(Ttou, OrphanedRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& ttou) {
                             return ttou.param ? "Ignored" : "Handled";
                         });

// Ctrl-Z during the copy, then bg: the program writes nothing while in the background, and
// stops when it would; fg draws its whole screen again and the run ends as always.
TEST_F(ScreenTmuxTest, BackgroundRunWritesNothingUntilForeground) {
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(
        "case \"$2\" in COPY*) : > copying; while [ ! -e release ]; do sleep 0.02; done ;; "
        "esac");
    startRun(PaneRun{.stopThenBackground = true});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("copying"); })) << "the copy did not start";
    tmux("send-keys C-z");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the run did not stop";
    folder_.writeFile("go", "");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("backgrounded"); }));
    const std::string pid = folder_.readFile("pid");
    const auto stateOfProgram = [&] {
        const std::string stat = readTextFile("/proc/" + pid.substr(0, pid.size() - 1) + "/stat");
        const std::size_t end = stat.rfind(')');
        return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
    };
    ASSERT_TRUE(waitFor([&] { return stateOfProgram() == 'S'; })) << "not running in background";
    const std::string before = tmux("capture-pane -p -e");
    folder_.writeFile("release", "");
    EXPECT_TRUE(waitFor([&] { return stateOfProgram() == 'T'; }))
        << "the program did not stop when it had to draw in the background";
    EXPECT_EQ(tmux("capture-pane -p -e"), before) << "the program drew in the background";
    EXPECT_TRUE(cursorShown()) << "the shell's cursor was hidden";
    EXPECT_EQ(scrollRegion(), wholeScreen);

    folder_.writeFile("fg", "");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    expectRows(pane, fullTranscriptRows());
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

// A stop at the key prompt, the screen cleared meanwhile, then fg: banner, report and prompt
// are drawn again, and the prompt still takes its key.
TEST_F(ScreenTmuxTest, ContinueAtTheKeyPromptRedrawsReportAndPrompt) {
    folder_.writeFile(nodelistName, sampleNodelist());
    std::filesystem::copy_file(VANISHING_INTERPRETER_BINARY, folder_ / "INTERP");
    interpreter_ = (folder_ / "INTERP").string();
    startRun(PaneRun{.stopAndContinue = true, .clearWhenStopped = true});
    ASSERT_TRUE(waitFor([&] { return rowWith(paneRowsNow(), reportText::keyPrompt) >= 0; }))
        << "no key prompt";
    const auto prompted = paneRowsNow();
    kill(std::stoi(folder_.readFile("pid")), SIGTSTP);
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the run did not stop";
    ASSERT_TRUE(waitFor([&] { return rowWith(paneRowsNow(), reportText::keyPrompt) < 0; }));
    folder_.writeFile("go", "");
    ASSERT_TRUE(waitFor([&] {
        const auto pane = paneRowsNow();
        return rowWith(pane, reportText::keyPrompt) >= 0 && rowWith(pane, "STOPPED") < 0;
    })) << "the prompt was not drawn again";
    const auto redrawn = paneRowsNow();
    for (std::size_t row = 0; row < prompted.size(); ++row) {
        EXPECT_EQ(redrawn[row].text, prompted[row].text) << "row " << row + 1;
    }
    tmux("send-keys q");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the key did not end the run";
    expectTerminalReset(paneRowsNow());
}

// Keys typed while the transcript shows do not appear in it.
TEST_F(ScreenTmuxTest, TypedKeysDoNotShowInTheTranscript) {
    folder_.writeFile(nodelistName, sampleNodelist());
    StoppedListing listing;
    ASSERT_TRUE(listing.place(folder_));
    startRun();
    ASSERT_TRUE(waitFor([&] { return paneRowsNow()[4].text == transcriptText::progress; }))
        << "the run did not reach the conversion";
    tmux("send-keys xyz");
    // No sign tells that the keys have reached the terminal; they must before the run ends.
    std::this_thread::sleep_for(keyDelivery);
    listing.resume();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    const auto pane = paneRowsNow();
    EXPECT_EQ(rowWith(pane, "xyz"), -1) << "typed keys were echoed";
    expectRows(pane, fullTranscriptRows());
    expectTerminalReset(pane);
}

}  // namespace
}  // namespace talmerix

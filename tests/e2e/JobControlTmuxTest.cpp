#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RunChecks.h"
#include "RunHolds.h"
#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"
#include "errors/MessageTable.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

// How soon the screen must be back after fg, whatever the run is doing.
constexpr auto redrawLimit = std::chrono::milliseconds(700);

// An interpreter body that holds the command starting with the word until "release" exists,
// noting the program's process id first.
std::string holdCommand(const std::string& word) {
    return "case \"$2\" in " + word +
           "*) echo $PPID > program.pid; : > holding; "
           "while [ ! -e release ]; do sleep 0.02; done ;; esac";
}

class JobTmuxTest : public TmuxRunTest {
protected:
    // The state letter of the program in /proc: S sleeping, T stopped.
    char programState() const {
        std::ifstream file("/proc/" + trimmed(folder_.readFile("program.pid")) + "/stat");
        const std::string stat(std::istreambuf_iterator<char>(file), {});
        const std::size_t end = stat.rfind(')');
        return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
    }
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    bool rowsShown(const std::vector<ExpectedRow>& rows) const {
        const auto pane = paneRowsNow();
        return std::ranges::all_of(rows, [&](const ExpectedRow& row) {
            return pane[static_cast<std::size_t>(row.row - 1)].text ==
                   withoutTrailingBlanks(row.text);
        });
    }
    // Without settingsKept the shell's terminal settings are not compared: bash notes them when
    // it sees its job stop, and a subshell or script stopped by Ctrl-Z may stop before the
    // program in it has given the terminal back; bash then puts back what it noted once the
    // job is over, whatever the program put back.
    void expectSuccessfulEnd(bool settingsKept = true) {
        ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
        const auto pane = paneRowsNow();
        expectRows(pane, fullTranscriptRows());
        if (settingsKept) {
            expectTerminalReset(pane);
        } else {
            EXPECT_TRUE(cursorShown()) << "cursor hidden";
            EXPECT_EQ(scrollRegion(), "0 24\n");
        }
        EXPECT_EQ(exitStatus(), "0\n");
        EXPECT_EQ(folder_.readFile(listingName), sampleListing());
    }
};

struct JobCase {
    const char* name;
    Launch launch;
    bool background;  // Ctrl-Z, bg, then fg; otherwise Ctrl-Z and fg
    // The stop is sent to the program alone, as kill -TSTP does, in place of Ctrl-Z.
    bool stopToProgramAlone = false;
};

void PrintTo(const JobCase& job, std::ostream* out) {
    *out << job.name;
}

class WholeJobTest : public JobTmuxTest, public ::testing::WithParamInterface<JobCase> {};

// A run that is not the only process of its job stops with the job, so the shell sees the job
// stopped, and fg continues all of it: the run ends with its whole transcript. So too when the
// stop reaches the program alone: a wrapper left waiting for it would keep the shell's prompt
// away for good.
TEST_P(WholeJobTest, StopsAndContinuesWithItsJob) {
    const JobCase& job = GetParam();
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(holdCommand("COPY"));
    startRun(PaneRun{.stopAndContinue = !job.background,
                     .stopThenBackground = job.background,
                     .launch = job.launch,
                     .shell = "bash"});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("holding"); })) << "the copy did not start";
    if (job.stopToProgramAlone) {
        kill(std::stoi(folder_.readFile("program.pid")), SIGTSTP);
    } else {
        tmux("send-keys C-z");
    }
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the job did not stop";
    folder_.writeFile("go", "");
    if (job.background) {
        ASSERT_TRUE(waitFor([&] { return folder_.exists("backgrounded"); }));
        folder_.writeFile("release", "");
        // It must draw now, and stops for that in the background.
        ASSERT_TRUE(waitFor([&] { return programState() == 'T'; }))
            << "the program drew from the background";
        folder_.writeFile("fg", "");
    } else {
        folder_.writeFile("release", "");
    }
    expectSuccessfulEnd(false);
    EXPECT_EQ(folder_.readFile("inner"), "0\n") << "the program's own exit status";
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, WholeJobTest,
    ::testing::Values(JobCase{"WrapperScriptSentToTheBackground", Launch::wrapperScript, true},
                      JobCase{"SubshellSentToTheBackground", Launch::subshell, true},
                      JobCase{"SubshellStoppedAndContinued", Launch::subshell, false},
                      JobCase{"WrapperScriptWhenTheProgramAloneIsStopped", Launch::wrapperScript,
                              false, true}),
    CaseName());

struct PhaseCase {
    const char* name;
    std::string heldCommand;
    int rowsBeforeIt;  // rows the transcript has when the command runs
    bool background;   // bg after the stop, and fg later, which sends the running job no signal
};

void PrintTo(const PhaseCase& phase, std::ostream* out) {
    *out << phase.name;
}

class RedrawAtOnceTest : public JobTmuxTest, public ::testing::WithParamInterface<PhaseCase> {};

// A stop, the screen cleared, then fg while the interpreter still runs: the screen is back at
// once, not when the command ends; so too after a bg, the screen cleared while the run goes on
// in the background.
TEST_P(RedrawAtOnceTest, ForegroundRedrawsWhileTheCommandRuns) {
    const PhaseCase& phase = GetParam();
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(holdCommand(phase.heldCommand));
    startRun(PaneRun{.stopAndContinue = !phase.background,
                     .clearWhenStopped = true,
                     .stopThenBackground = phase.background,
                     .shell = phase.background ? "bash" : "sh"});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("holding"); })) << "the command did not run";
    std::vector<ExpectedRow> rows = fullTranscriptRows();
    rows.resize(static_cast<std::size_t>(phase.rowsBeforeIt));
    ASSERT_TRUE(waitFor([&] { return rowsShown(rows); }));
    kill(std::stoi(folder_.readFile("program.pid")), SIGTSTP);
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the run did not stop";
    const std::string inFront = phase.background ? "fg" : "go";
    if (phase.background) {
        folder_.writeFile("go", "");
        ASSERT_TRUE(waitFor([&] { return folder_.exists("backgrounded"); }));
    }
    ASSERT_TRUE(waitFor([&] { return !rowsShown(rows); })) << "the shell did not clear the screen";
    const auto continued = std::chrono::steady_clock::now();
    folder_.writeFile(inFront, "");
    ASSERT_TRUE(waitFor([&] { return rowsShown(rows); })) << "the screen never came back";
    EXPECT_LT(std::chrono::steady_clock::now() - continued, redrawLimit)
        << "the redraw waited for the command";
    folder_.writeFile("release", "");
    expectSuccessfulEnd(!phase.background);
}

INSTANTIATE_TEST_SUITE_P(Phases, RedrawAtOnceTest,
                         ::testing::Values(PhaseCase{"StagingCopy", "COPY", 4, false},
                                           PhaseCase{"StagingDelete", "DEL", 5, false},
                                           PhaseCase{"StagingCopyAfterBg", "COPY", 4, true},
                                           PhaseCase{"StagingDeleteAfterBg", "DEL", 5, true}),
                         CaseName());

// Ctrl-Z, bg, the screen cleared and fg while a long listing is written: the conversion, which
// looks now and then whether it is in front again, draws the whole screen anew while it goes on.
TEST_F(JobTmuxTest, ForegroundAfterBgRedrawsWhileTheConversionGoesOn) {
    const std::string sample = sampleNodelist();
    std::string nodelist;
    while (nodelist.size() < 1'000'000) {
        nodelist += sample;
    }
    folder_.writeFile(nodelistName, nodelist);
    StoppedListing listing;
    ASSERT_TRUE(listing.place(folder_)) << "no pseudo-terminal for the listing";
    useInterpreterScript("case \"$2\" in COPY*) echo $PPID > program.pid ;; esac");
    startRun(PaneRun{.clearWhenStopped = true, .stopThenBackground = true, .shell = "bash"});
    std::vector<ExpectedRow> rows = fullTranscriptRows();
    rows.resize(5);
    ASSERT_TRUE(waitFor([&] { return rowsShown(rows); })) << "the conversion did not start";
    kill(std::stoi(folder_.readFile("program.pid")), SIGTSTP);
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the run did not stop";
    folder_.writeFile("go", "");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("backgrounded") && !rowsShown(rows); }))
        << "not in the background, or the shell did not clear the screen";
    folder_.writeFile("fg", "");
    listing.resumeReading(8192, std::chrono::milliseconds(2));
    ASSERT_TRUE(waitFor([&] { return rowsShown(rows); })) << "the screen never came back";
    EXPECT_LT(listing.bytesRead(), nodelist.size()) << "the redraw waited for most of the listing";
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    expectRows(paneRowsNow(), fullTranscriptRows());
    EXPECT_EQ(exitStatus(), "0\n");
}

struct SizeCase {
    const char* name;
    int columns;
    int rows;
};

void PrintTo(const SizeCase& size, std::ostream* out) {
    *out << size.name;
}

class ResizeTest : public JobTmuxTest, public ::testing::WithParamInterface<SizeCase> {};

// The window changes size while the copy runs: the closing block comes by the rules at the new
// size, each line once, in order, on rows of its own and wrapped only at the new width, and
// the shell goes on below it.
TEST_P(ResizeTest, LaterLinesFollowTheNewSize) {
    const SizeCase& size = GetParam();
    folder_.writeFile(nodelistName, sampleNodelist());
    useInterpreterScript(holdCommand("COPY"));
    startRun(PaneRun{.markCursor = true});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("holding"); })) << "the copy did not start";
    const std::string sizeText = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    tmux("resize-window -x " + std::to_string(size.columns) + " -y " + std::to_string(size.rows));
    ASSERT_TRUE(waitFor([&] {
        return tmux("display -p '#{pane_width}x#{pane_height}'") == sizeText + "\n";
    })) << "tmux did not resize the pane";
    folder_.writeFile("release", "");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";
    EXPECT_EQ(exitStatus(), "0\n");

    auto pane = parseCapture(tmux("capture-pane -p -e"));
    pane.resize(static_cast<std::size_t>(size.rows));
    std::size_t next = 0;
    for (const std::string_view line : transcriptText::thankYou) {
        SCOPED_TRACE(std::string(line));
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(size.columns)) {
            pieces.push_back(
                withoutTrailingBlanks(line.substr(at, static_cast<std::size_t>(size.columns))));
        }
        int found = 0;
        for (std::size_t row = 0; row + pieces.size() <= pane.size(); ++row) {
            bool all = true;
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                all = all && pane[row + piece].text == pieces[piece];
            }
            if (all) {
                ++found;
                EXPECT_GE(row, next) << "out of order";
                next = row + pieces.size();
            }
        }
        EXPECT_EQ(found, 1) << "not once on rows of its own";
    }
    ASSERT_LT(next, pane.size());
    EXPECT_EQ(pane[next].text, "HERE") << "the shell does not start on a fresh row";
    if (size.columns >= paneColumns && size.rows >= paneRows) {
        std::vector<ExpectedRow> rows = fullTranscriptRows();
        rows.pop_back();  // the shell's row
        expectRows(pane, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(SizeCase{"Narrower", 60, 15}, SizeCase{"Lower", 80, 12},
                                           SizeCase{"HalfWidth", 40, 25},
                                           SizeCase{"Larger", 100, 40}),
                         CaseName());

// Each stop and fg at the key prompt of a five-row pane draws the report again in place: the
// terminal's history keeps what it had.
TEST_F(JobTmuxTest, RedrawsAtTheKeyPromptLeaveTheHistoryAlone) {
    folder_.writeFile(nodelistName, sampleNodelist());
    std::filesystem::copy_file(VANISHING_INTERPRETER_BINARY, folder_ / "INTERP");
    interpreter_ = (folder_ / "INTERP").string();
    startRun(PaneRun{.stopAndContinue = true, .rows = 5});
    const auto prompting = [&] {
        const auto pane = parseCapture(tmux("capture-pane -p"));
        return std::any_of(pane.begin(), pane.end(), [](const PaneRow& row) {
            return row.text.find(reportText::keyPrompt) != std::string::npos;
        });
    };
    ASSERT_TRUE(waitFor(prompting)) << "no key prompt";
    const std::string history = tmux("display -p '#{history_size}'");
    const std::string screen = tmux("capture-pane -p");
    kill(std::stoi(folder_.readFile("pid")), SIGTSTP);
    ASSERT_TRUE(waitFor([&] { return folder_.exists("stopped"); })) << "the run did not stop";
    folder_.writeFile("go", "");
    ASSERT_TRUE(waitFor([&] { return tmux("capture-pane -p") == screen; }))
        << "the screen did not come back as it was";
    EXPECT_EQ(tmux("display -p '#{history_size}'"), history) << "the redraw scrolled";
    tmux("send-keys q");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the key did not end the run";
}

}  // namespace
}  // namespace talmerix

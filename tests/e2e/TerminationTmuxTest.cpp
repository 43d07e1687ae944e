#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>

#include "RunChecks.h"
#include "RunHolds.h"
#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"
#include "errors/MessageTable.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

constexpr int shellSignalStatusBase = 128;
// How long the held interpreter waits before it would make the staging copy.
constexpr auto interpreterDelay = std::chrono::seconds(2);
const std::string heldWindow = "0 23\n";
const std::string wholeScreen = "0 24\n";

// Where the run is held when the signal comes.
enum class HoldPoint {
    readingRecords,  // the listing is a terminal with its output stopped: a write waits
    keyPrompt,       // no nodelist: the fatal report, then the key prompt waits
    runningCommand,  // the interpreter of the staging copy waits before it copies
};

struct TerminationCase {
    const char* name;
    int signalNumber;
    HoldPoint hold;
};

void PrintTo(const TerminationCase& termination, std::ostream* out) {
    *out << termination.name;
}

class TerminationTmuxTest : public TmuxRunTest,
                            public ::testing::WithParamInterface<TerminationCase> {
protected:
    bool paneShows(std::string_view text) const {
        return std::ranges::any_of(paneRowsNow(), [text](const PaneRow& row) {
            return row.text.find(text) != std::string::npos;
        });
    }
};

// However the run is ended from outside, the terminal is given back as the shell had it:
// the cursor shown, no scroll region, the shell's pen and the same settings, and the cursor at
// column 1 of the row below the last one the program wrote.
TEST_P(TerminationTmuxTest, SignalLeavesTerminalReset) {
    const TerminationCase& termination = GetParam();
    std::vector<ExpectedRow> rows = bannerRows();
    std::string regionWhileHeld = heldWindow;
    bool cursorShownWhileHeld = false;
    std::function<bool()> held;
    StoppedListing listing;
    switch (termination.hold) {
        case HoldPoint::readingRecords:
            folder_.writeFile(nodelistName, sampleNodelist());
            ASSERT_TRUE(listing.place(folder_));
            rows.push_back({5, std::string(transcriptText::progress), 93, true});
            held = [&] { return paneRowsNow()[4].text == transcriptText::progress; };
            break;
        case HoldPoint::keyPrompt:
            regionWhileHeld = wholeScreen;
            held = [&] { return paneShows(reportText::keyPrompt); };
            break;
        case HoldPoint::runningCommand:
            folder_.writeFile(nodelistName, sampleNodelist());
            useInterpreterScript("echo $$ > interpreter.pid; sleep " +
                                 std::to_string(interpreterDelay.count()));
            regionWhileHeld = wholeScreen;
            cursorShownWhileHeld = true;
            held = [&] { return folder_.exists("interpreter.pid"); };
            break;
    }
    startRun(PaneRun{.markCursor = true});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("pid") && held(); }))
        << "the run did not reach its hold point";
    EXPECT_TRUE(waitFor([&] {
        return scrollRegion() == regionWhileHeld && cursorShown() == cursorShownWhileHeld;
    })) << "region "
        << scrollRegion() << "cursor shown " << cursorShown();
    const pid_t run = std::stoi(folder_.readFile("pid"));
    if (kill(run, termination.signalNumber) != 0) {
        GTEST_SKIP() << "the run ended before it could be interrupted";
    }
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";

    const auto pane = paneRowsNow();
    expectRows(pane, rows);
    expectTerminalReset(pane);
    const auto shellRow = std::find_if(pane.begin(), pane.end(), [](const PaneRow& row) {
        return row.text.find("HERE") != std::string::npos;
    });
    ASSERT_NE(shellRow, pane.end());
    EXPECT_EQ(shellRow->text, "HERE") << "the shell goes on where the program's row ends";
    ASSERT_NE(shellRow, pane.begin());
    EXPECT_NE(std::prev(shellRow)->text, "") << "the shell goes on below an empty row";
    EXPECT_EQ(exitStatus(), std::to_string(shellSignalStatusBase + termination.signalNumber) + "\n")
        << "the program did not end by the signal's own action";
    if (termination.hold == HoldPoint::runningCommand) {
        const pid_t interpreter = std::stoi(folder_.readFile("interpreter.pid"));
        // Gone and reaped, it can no longer hand the copy on.
        EXPECT_TRUE(kill(interpreter, 0) != 0 && errno == ESRCH)
            << "the interpreter was not ended and waited for";
        EXPECT_FALSE(folder_.exists(stagingName)) << "the copy ran on after the program";
    }
    if (termination.hold == HoldPoint::readingRecords) {
        EXPECT_FALSE(folder_.exists(stagingName)) << "the run's staging file was left";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminationTmuxTest,
    ::testing::Values(TerminationCase{"TermWhileReading", SIGTERM, HoldPoint::readingRecords},
                      TerminationCase{"IntWhileReading", SIGINT, HoldPoint::readingRecords},
                      TerminationCase{"QuitWhileReading", SIGQUIT, HoldPoint::readingRecords},
                      TerminationCase{"PipeWhileReading", SIGPIPE, HoldPoint::readingRecords},
                      TerminationCase{"TermAtKeyPrompt", SIGTERM, HoldPoint::keyPrompt},
                      TerminationCase{"HupAtKeyPrompt", SIGHUP, HoldPoint::keyPrompt},
                      TerminationCase{"TermDuringCommand", SIGTERM, HoldPoint::runningCommand},
                      TerminationCase{"HupDuringCommand", SIGHUP, HoldPoint::runningCommand}),
    CaseName());

}  // namespace
}  // namespace talmerix

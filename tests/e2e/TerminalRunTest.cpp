#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "console/TerminalRenderer.h"
#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

constexpr std::string_view cursorRequest = "\033[6n";

// The run on a terminal that never answers the cursor query after the staging copy; the
// signal comes while the query waits for its answer.
class SignalDuringCursorQueryTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringCursorQueryTest, TerminalSettingsArePutBack) {
    const int signalNumber = GetParam();
    TempFolder folder("talmerix-query");
    folder.writeFile(nodelistName, sampleNodelist());
    ProgramRequest request = talmerixRequest(folder.path());
    request.outputOnTerminal = true;
    request.terminalCooked = true;
    bool signalled = false;
    request.onTerminalOutput = [&](const std::string& output, pid_t program, int) {
        if (!signalled && output.find(cursorRequest) != std::string::npos) {
            signalled = true;
            kill(program, signalNumber);
        }
    };
    const ProgramResult result = runProgram(request);
    ASSERT_TRUE(signalled) << "no cursor query";
    EXPECT_EQ(result.endingSignal, signalNumber);
    EXPECT_TRUE(result.terminalSettingsKept) << "echo, line editing or signal keys left off";
    EXPECT_NE(result.output.find(terminalResetSequence, result.output.find(cursorRequest)),
              std::string::npos)
        << "cursor, colours and scroll region not given back";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringCursorQueryTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A window far larger than any screen model needs: the run costs what the cap costs and
// writes the same listing.
TEST(HugeWindowTest, RunIsCappedInMemoryAndWritesTheSameListing) {
    const auto runOn = [](unsigned short columns, unsigned short rows) {
        TempFolder folder("talmerix-window");
        folder.writeFile(nodelistName, sampleNodelist());
        ProgramRequest request = talmerixRequest(folder.path());
        request.outputOnTerminal = true;
        request.terminalSize = std::pair{columns, rows};
        const ProgramResult result = runProgram(request);
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << columns << " by " << rows;
        EXPECT_EQ(folder.readFile(listingName), sampleListing()) << columns << " by " << rows;
        return result.peakResidentKilobytes;
    };
    constexpr long slackKilobytes = 2048;
    const long capped = runOn(2048, 2048);
    const long huge = runOn(65535, 65535);
    EXPECT_LE(huge, capped + slackKilobytes);
}

}  // namespace
}  // namespace talmerix

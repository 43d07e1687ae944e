#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "console/ConsoleTranscript.h"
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

// The terminal answers the query after the staging copy too late, and the one after the delete
// at once: the late answer must not move the closing block, which follows the empty row 6.
TEST(LateCursorAnswerTest, IsNotTakenByTheNextQuery) {
    TempFolder folder("talmerix-late");
    folder.writeFile(nodelistName, sampleNodelist());
    ProgramRequest request = talmerixRequest(folder.path());
    request.outputOnTerminal = true;
    std::size_t answered = 0;
    request.onTerminalOutput = [&](const std::string& output, pid_t, int terminal) {
        std::size_t requests = 0;
        for (auto at = output.find(cursorRequest); at != std::string::npos;
             at = output.find(cursorRequest, at + 1)) {
            ++requests;
        }
        for (; answered < requests; ++answered) {
            std::string_view answer = "\033[6;1R";
            if (answered == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                answer = "\033[20;1R";
            }
            ASSERT_EQ(write(terminal, answer.data(), answer.size()),
                      static_cast<ssize_t>(answer.size()));
        }
    };
    const ProgramResult result = runProgram(request);
    EXPECT_EQ(answered, 2u);
    EXPECT_TRUE(result.exited && result.exitStatus == 0);
    const std::size_t created = result.output.find(transcriptText::created);
    ASSERT_NE(created, std::string::npos);
    const std::size_t move = result.output.rfind("\033[", result.output.rfind('H', created));
    EXPECT_EQ(result.output.substr(move, result.output.find('H', move) + 1 - move), "\033[7;1H")
        << "the closing block moved with the late answer";
}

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

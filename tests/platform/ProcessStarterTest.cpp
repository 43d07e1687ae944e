#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ChildProcess.h"
#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"
#include "platform/posix/PosixProcessStarter.h"

namespace talmerix {
namespace {

class ProcessStarterTest : public ::testing::Test {
protected:
    // Runs the program with this process's standard output sent to a file, and returns
    // what the program wrote there.
    std::string outputOf(const std::string& path, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
        const std::string capture = (folder_ / "captured").string();
        std::fflush(stdout);
        const int savedOutput = dup(STDOUT_FILENO);
        const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        close(file);
        const StartOutcome outcome = starter_.runAndWait(path, arguments, environment, {});
        dup2(savedOutput, STDOUT_FILENO);
        close(savedOutput);
        EXPECT_EQ(outcome, StartOutcome::ended) << path;
        return folder_.readFile("captured");
    }

    PosixProcessStarter starter_;
    TempFolder folder_{"talmerix-start"};
};

// The hexadecimal signal mask of one line ("SigIgn:", "SigBlk:") of a /proc status text.
unsigned long long signalMask(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(key)) {
            // The number follows a tab, which stoull skips. "0000000000000006" gives 6, the bits
            // of SIGINT (2) and SIGQUIT (3) together.
            return std::stoull(line.substr(key.size()), nullptr, 16);
        }
    }
    ADD_FAILURE() << "no " << key;
    // All bits set, so a caller that expects clear bits fails as well.
    return ~0ull;
}

// Signal 1 is the lowest bit: SIGINT, 2, gives 2 and SIGQUIT, 3, gives 4.
unsigned long long maskBit(int signalNumber) {
    return 1ull << (signalNumber - 1);
}

TEST_F(ProcessStarterTest, ProgramThatRunsHasEnded) {
    EXPECT_EQ(starter_.runAndWait("/bin/true", {"true"}, {}, {}), StartOutcome::ended);
    EXPECT_EQ(starter_.runAndWait("/bin/false", {"false"}, {}, {}), StartOutcome::ended);
}

TEST_F(ProcessStarterTest, ProgramKilledBySignalEndedBySignal) {
    for (const char* signalName : {"INT", "TERM", "HUP", "KILL"}) {
        const std::string script = std::string("kill -") + signalName + " $$; sleep 5";
        EXPECT_EQ(starter_.runAndWait("/bin/sh", {"sh", "-c", script}, {}, {}),
                  StartOutcome::endedBySignal)
            << signalName;
    }
    EXPECT_EQ(starter_.runAndWait("/bin/sh", {"sh", "-c", "exit 130"}, {}, {}),
              StartOutcome::ended);
}

TEST_F(ProcessStarterTest, ProgramThatCannotBeStartedFails) {
    const std::string notExecutable = (folder_ / "plain").string();
    folder_.writeFile("plain", "text");
    const std::string notAProgram = (folder_ / "garbage").string();
    folder_.writeFile("garbage", "\x01\x02\x03 not a program");
    chmod(notAProgram.c_str(), 0700);
    const std::vector<std::string> paths{(folder_ / "missing").string(), notExecutable, notAProgram,
                                         folder_.path().string(), ""};
    for (const std::string& path : paths) {
        EXPECT_EQ(starter_.runAndWait(path, {path}, {}, {}), StartOutcome::failed) << path;
    }
}

TEST_F(ProcessStarterTest, ArgumentsReachProgramAsGiven) {
    const std::string first = (folder_ / "first file").string();
    const std::string second = (folder_ / "second>NUL").string();
    EXPECT_EQ(starter_.runAndWait("/usr/bin/touch", {"touch", first, second}, {}, {}),
              StartOutcome::ended);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
}

TEST_F(ProcessStarterTest, ProgramGetsExactlyTheGivenEnvironment) {
    // The exact comparison also shows that nothing of the test's own environment slips in and that
    // an empty value is kept.
    EXPECT_EQ(outputOf("/usr/bin/env", {"env"}, {"ALPHA=1", "COMSPEC=/x y", "EMPTY="}),
              "ALPHA=1\nCOMSPEC=/x y\nEMPTY=\n");
    EXPECT_EQ(outputOf("/usr/bin/env", {"env"}, {}), "");
}

TEST_F(ProcessStarterTest, ErrorOutputGoesToNullDeviceOtherStreamsStay) {
    const std::string streams =
        outputOf("/bin/sh", {"sh", "-c", "readlink /proc/self/fd/0 /proc/self/fd/2"}, {});
    // readlink adds no terminating zero, so the buffer starts zeroed and its last byte is held
    // back.
    char ownInput[4096] = {};
    const ssize_t length = readlink("/proc/self/fd/0", ownInput, sizeof ownInput - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(streams, std::string(ownInput) + "\n/dev/null\n");
}

TEST_F(ProcessStarterTest, ChildHasDefaultInterruptActionsAndCallerGetsItsOwnBack) {
    struct sigaction caller {};
    // A handler that does nothing gives the caller an action of its own, distinct from default and
    // ignore, that can be recognised afterwards.
    caller.sa_handler = [](int) {};
    sigemptyset(&caller.sa_mask);
    struct sigaction savedInterrupt {};
    struct sigaction savedQuit {};
    sigaction(SIGINT, &caller, &savedInterrupt);
    sigaction(SIGQUIT, &caller, &savedQuit);
    sigset_t blocked;
    sigset_t savedMask;
    sigemptyset(&blocked);
    // Blocked signals are inherited through fork and exec, so without a reset in the child SigBlk
    // would show 4.
    sigaddset(&blocked, SIGQUIT);
    sigprocmask(SIG_BLOCK, &blocked, &savedMask);

    const std::string status = outputOf("/bin/cat", {"cat", "/proc/self/status"}, {});

    struct sigaction afterInterrupt {};
    struct sigaction afterQuit {};
    // One call reads the action found after the run and puts the test's original back, before any
    // check can fail.
    sigaction(SIGINT, &savedInterrupt, &afterInterrupt);
    sigaction(SIGQUIT, &savedQuit, &afterQuit);
    sigprocmask(SIG_SETMASK, &savedMask, nullptr);

    // Exec turns handled signals back to default but leaves ignored ones ignored, so a set bit
    // would mean the program started with an ignore it never asked for.
    EXPECT_EQ(signalMask(status, "SigIgn:") & (maskBit(SIGINT) | maskBit(SIGQUIT)), 0u);
    EXPECT_EQ(signalMask(status, "SigBlk:"), 0u);
    EXPECT_EQ(afterInterrupt.sa_handler, caller.sa_handler);
    EXPECT_EQ(afterQuit.sa_handler, caller.sa_handler);
}

// Once a signal has cut the wait short and the caller asks to be called again, it is called
// while the program runs though no further signal comes, and the wait still ends with it. The
// program signals until the first call, which may only come once the wait has begun, and ends
// once five more calls have come (or after ten seconds), so a slow machine cannot end it first.
TEST_F(ProcessStarterTest, WaitCallsAgainWhileTheCallerAsks) {
    enum ChildResult { passed, notEnded, calledTooSeldom };
    const std::string folder = folder_.path().string();
    const std::string script =
        R"(while [ ! -e "$0/called" ]; do kill -USR1 $PPID; sleep 0.01; done; )"
        R"(n=0; while [ ! -e "$0/enough" ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n + 1)); done)";
    const int status = runInChild([&]() -> int {
        alarm(20);
        struct sigaction cutShort {};
        cutShort.sa_handler = [](int) {};
        sigemptyset(&cutShort.sa_mask);
        sigaction(SIGUSR1, &cutShort, nullptr);
        int callsWithoutSignal = -1;
        const StartOutcome outcome =
            starter_.runAndWait("/bin/sh", {"sh", "-c", script, folder}, {}, [&] {
                ++callsWithoutSignal;
                if (callsWithoutSignal == 0) {
                    folder_.writeFile("called", "");
                } else if (callsWithoutSignal == 5) {
                    folder_.writeFile("enough", "");
                }
                return true;
            });
        if (outcome != StartOutcome::ended) {
            return notEnded;
        }
        // A signal or two may still come before the program sees the mark.
        return callsWithoutSignal >= 5 ? passed : calledTooSeldom;
    });
    EXPECT_EQ(status, passed);
}

class SignalPassedOnTest : public ProcessStarterTest, public ::testing::WithParamInterface<int> {};

// The started program notes the signal it gets and ends; the caller must end by the same
// signal only after that, so nothing of the program runs on after the caller has gone.
TEST_P(SignalPassedOnTest, EndsTheProgramBeforeTheCaller) {
    const int signalNumber = GetParam();
    const std::string script = "trap 'echo got > \"$0/got\"; exit 1' " +
                               std::to_string(signalNumber) +
                               "; : > \"$0/started\"; while :; do sleep 0.02; done";
    const std::string folder = folder_.path().string();
    const pid_t caller = startChild([&] {
        alarm(10);
        starter_.runAndWait("/bin/sh", {"sh", "-c", script, folder}, {}, {});
        return 0;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!folder_.exists("started") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(folder_.exists("started"));
    kill(caller, signalNumber);
    EXPECT_EQ(waitForChild(caller), killedBySignal + signalNumber);
    EXPECT_EQ(folder_.readFile("got"), "got\n") << "the program did not get the signal in time";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalPassedOnTest, ::testing::Values(SIGTERM, SIGHUP, SIGPIPE),
                         SignalName());

// A passed-on signal that the caller held back before is held back again once the program
// has ended, and one it did not hold back is not.
TEST_F(ProcessStarterTest, CallersHeldSignalsAreHeldAgainAfterTheWait) {
    const int status = runInChild([&] {
        alarm(10);
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        sigprocmask(SIG_BLOCK, &held, nullptr);
        starter_.runAndWait("/bin/true", {"true"}, {}, {});
        sigset_t after;
        sigprocmask(SIG_BLOCK, nullptr, &after);
        return sigismember(&after, SIGTERM) == 1 && sigismember(&after, SIGHUP) == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// What the program gets of the caller's actions at the first start: an ignored signal stays
// ignored, but for SIGINT, SIGQUIT and SIGXFSZ, and a handled one has its default.
TEST_F(ProcessStarterTest, ProgramKeepsTheIgnoredSignalsButTheDefaultedOnes) {
    struct ActionCase {
        int signalNumber;
        bool ignoredByCaller;
        bool ignoredInProgram;
    };
    const ActionCase cases[] = {
        {SIGHUP, true, true},    {SIGUSR1, true, true},  {SIGINT, true, false},
        {SIGQUIT, true, false},  {SIGXFSZ, true, false}, {SIGUSR2, false, false},
        {SIGTERM, false, false},
    };
    const std::string folder = folder_.path().string();
    const int status = runInChild([&] {
        struct sigaction handled {};
        handled.sa_handler = [](int) {};
        sigemptyset(&handled.sa_mask);
        for (const ActionCase& actionCase : cases) {
            if (actionCase.ignoredByCaller) {
                signal(actionCase.signalNumber, SIG_IGN);
            } else {
                sigaction(actionCase.signalNumber, &handled, nullptr);
            }
        }
        return starter_.runAndWait("/bin/sh",
                                   {"sh", "-c", R"(cat /proc/self/status > "$0/status")", folder},
                                   {}, {}) == StartOutcome::ended
                   ? 0
                   : 1;
    });
    ASSERT_EQ(status, 0);
    const std::string programStatus = folder_.readFile("status");
    for (const ActionCase& actionCase : cases) {
        SCOPED_TRACE(actionCase.signalNumber);
        const unsigned long long bit = maskBit(actionCase.signalNumber);
        EXPECT_EQ((signalMask(programStatus, "SigIgn:") & bit) != 0, actionCase.ignoredInProgram);
        EXPECT_EQ(signalMask(programStatus, "SigCgt:") & bit, 0u);
    }
}

class IgnoredSignalTest : public ProcessStarterTest, public ::testing::WithParamInterface<int> {};

// A signal the caller ignores stays ignored while the program runs, as the program sees it
// in the caller's status, and once it has ended.
TEST_P(IgnoredSignalTest, StaysIgnoredThroughTheWait) {
    enum ChildResult { passed, notEnded, notIgnoredAfter };
    const int signalNumber = GetParam();
    const std::string folder = folder_.path().string();
    const int status = runInChild([&]() -> int {
        alarm(10);
        signal(signalNumber, SIG_IGN);
        if (starter_.runAndWait("/bin/sh",
                                {"sh", "-c", R"(cat /proc/$PPID/status > "$0/status")", folder}, {},
                                {}) != StartOutcome::ended) {
            return notEnded;
        }
        struct sigaction after {};
        sigaction(signalNumber, nullptr, &after);
        return after.sa_handler == SIG_IGN ? passed : notIgnoredAfter;
    });
    EXPECT_EQ(status, passed);
    EXPECT_NE(signalMask(folder_.readFile("status"), "SigIgn:") & maskBit(signalNumber), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGPIPE),
                         SignalName());

TEST_F(ProcessStarterTest, InterruptForTheCallerAloneIsNotPassedOn) {
    const std::string script = R"(: > "$0/started"; sleep 0.3; : > "$0/finished")";
    const std::string folder = folder_.path().string();
    const pid_t caller = startChild([&] {
        alarm(10);
        return starter_.runAndWait("/bin/sh", {"sh", "-c", script, folder}, {}, {}) ==
                       StartOutcome::ended
                   ? 0
                   : 1;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!folder_.exists("started") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(caller, SIGINT);
    EXPECT_EQ(waitForChild(caller), 0);
    EXPECT_TRUE(folder_.exists("finished"));
}

}  // namespace
}  // namespace talmerix

/*
 * Checks that the guard gives a terminal back when its program ends or stops, takes it again after
 * a continue, and stays quiet when nothing calls for either. The guard runs in a child on the
 * slave side of a pseudo terminal and is driven by signals the child raises. The parent then reads
 * the bytes that reached the terminal and compares its settings with those found at start. The
 * job-control test adds a second level, a child acting as shell with the program as its own child,
 * kept in step by single bytes over pipes. The last two tests use a pipe, which has no terminal
 * settings.
 */
#include "helpers/CaseName.h"
#include "platform/posix/PosixTerminalGuard.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "fakes/ChildProcess.h"
#include "fakes/PseudoTerminal.h"

namespace talmerix {
namespace {

constexpr unsigned childTimeLimitSeconds = 10;
// Plain text without a newline, which a terminal's output processing could turn into two bytes, so
// the output can be compared for equality.
constexpr std::string_view giveBack = "<give back>";
constexpr std::string_view takeBack = "<take back>";

// Settings a program holds for a moment, such as a key wait: no echo, no line editing, no
// signal keys.
void switchToRawInput(int descriptor) {
    termios raw{};
    tcgetattr(descriptor, &raw);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    tcsetattr(descriptor, TCSANOW, &raw);
}

// Holds the terminal in raw input and stops by the signal; the settings in force before the
// stop, which a continue must bring back.
termios holdRawThenStop(PosixTerminalGuard& guard, int slave, int signalNumber) {
    // The guard holds before raw input is switched on, so what it gives back on a stop is the
    // state found at start and not the raw one.
    guard.hold(giveBack);
    guard.setTakeBack(takeBack);
    switchToRawInput(slave);
    termios beforeStop{};
    tcgetattr(slave, &beforeStop);
    // Comes back only after the process was stopped and continued, so whatever follows this
    // function in a test runs after the SIGCONT.
    raise(signalNumber);
    return beforeStop;
}

// One byte between the processes of a test, to keep them in step.
void sendByte(int descriptor, char byte) {
    // A handled signal can interrupt the call before the byte has moved; only then is it tried
    // again.
    while (write(descriptor, &byte, 1) < 0 && errno == EINTR) {
    }
}
char receiveByte(int descriptor) {
    // Stays as it is when the other side has closed the pipe or the read fails. It differs from
    // passed, which is 0, so a lost partner never counts as success.
    char byte = -1;
    while (read(descriptor, &byte, 1) < 0 && errno == EINTR) {
    }
    return byte;
}

class PosixTerminalGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!terminal_.valid()) {
            GTEST_SKIP() << "no pseudo terminal available";
        }
        // Read before a child starts, so it is the state each test expects to find again.
        atStart_ = terminal_.settings();
    }

    PseudoTerminal terminal_;
    termios atStart_{};
};

class EndingSignalTest : public PosixTerminalGuardTest,
                         public ::testing::WithParamInterface<int> {};

// After the give-back bytes the cursor goes to the fresh row below what the program wrote.
TEST_P(EndingSignalTest, GivesTheTerminalBackThenEndsByTheSignal) {
    const int signalNumber = GetParam();
    // Starts at 1 so that neither failure can look like a plain exit with 0.
    enum ChildResult { echoLeftOn = 1, signalDidNotEnd };
    const int slave = terminal_.slave();
    const std::string freshRow = "\033[5;1H";
    const int status = runInChild([&] {
        alarm(childTimeLimitSeconds);
        PosixTerminalGuard guard(slave);
        guard.hold(giveBack);
        guard.setFreshRow("\033[9;1H");
        // Replaces the row set just before: the output is compared for equality below, so any
        // trace of row 9 would fail the test.
        guard.setFreshRow(freshRow);
        termios held{};
        tcgetattr(slave, &held);
        // hold() by itself must turn echo off; this is checked before switchToRawInput would do
        // the same and hide it.
        if ((held.c_lflag & ECHO) != 0) {
            return echoLeftOn;
        }
        switchToRawInput(slave);
        raise(signalNumber);
        return signalDidNotEnd;
    });
    // The child has to die by the signal itself, not by an ordinary exit, so that whoever waits
    // for it sees the true cause.
    EXPECT_EQ(status, killedBySignal + signalNumber);
    const std::string endBytes = std::string(giveBack) + freshRow;
    EXPECT_EQ(terminal_.readUntil(endBytes), endBytes);
    EXPECT_TRUE(sameTerminalSettings(terminal_.settings(), atStart_))
        << "the settings found at start were not put back";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE),
                         SignalName());

class StopSignalTest : public PosixTerminalGuardTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, GivesTheTerminalBackStopsAndTakesItAgainOnContinue) {
    const int signalNumber = GetParam();
    enum ChildResult { passed, settingsNotTakenBack, noRedrawRequest };
    const int slave = terminal_.slave();
    const pid_t child = startChild([&] {
        alarm(childTimeLimitSeconds);
        // A process group of its own, whose parent can continue it.
        setpgid(0, 0);
        PosixTerminalGuard guard(slave);
        const termios beforeStop = holdRawThenStop(guard, slave, signalNumber);
        termios afterContinue{};
        tcgetattr(slave, &afterContinue);
        if (!sameTerminalSettings(beforeStop, afterContinue)) {
            return settingsNotTakenBack;
        }
        // The request is handed out once: the first call must return true and the second false.
        const bool redraw = guard.takeRedrawRequest() && !guard.takeRedrawRequest();
        return redraw ? passed : noRedrawRequest;
    });
    int waitStatus = 0;
    // With WUNTRACED the wait also returns for a stopped child, so the checks below see the
    // terminal while the program is halted.
    ASSERT_EQ(waitpid(child, &waitStatus, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(waitStatus)) << "the process did not stop";
    EXPECT_EQ(terminal_.readUntil(giveBack), giveBack);
    EXPECT_TRUE(sameTerminalSettings(terminal_.settings(), atStart_))
        << "stopped with the program's settings in force";
    // The comparison after the continue is for equality, so the give-back bytes must be out of the
    // way by then.
    terminal_.forget();
    kill(child, SIGCONT);
    EXPECT_EQ(waitForChild(child), passed);
    EXPECT_EQ(terminal_.readUntil(takeBack), takeBack);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         SignalName());

// Plays the shell of a job-control session on the terminal: Ctrl-Z stops the program, bg
// continues it in the background, and fg of the running job hands it the terminal and sends
// no signal. The program must notice by asking, and take the terminal again.
TEST_F(PosixTerminalGuardTest, ForegroundAgainAfterBackgroundIsNoticedWithoutASignal) {
    enum ChildResult {
        passed,
        noSession,
        notStopped,
        changesWhileInTheBackground,
        notAwaitingTheForeground,
        foregroundNeverNoticed,
        noRedrawRequest,
        settingsNotTakenBack
    };
    const int slave = terminal_.slave();
    const int status = runInChild([&]() -> int {
        alarm(childTimeLimitSeconds);
        // A new session has no controlling terminal, and the slave is made its own here; without
        // one there is no foreground group to pass around.
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
            return noSession;
        }
        // Once the program has the foreground, this shell is a background group, and its
        // tcsetpgrp() calls would stop it with SIGTTOU unless the signal is ignored.
        signal(SIGTTOU, SIG_IGN);
        int toProgram[2];
        int toShell[2];
        if (pipe(toProgram) != 0 || pipe(toShell) != 0) {
            return noSession;
        }
        const pid_t program = startChild([&]() -> int {
            // An ignored signal stays ignored across fork, so the shell's setting is undone before
            // the guard is made.
            signal(SIGTTOU, SIG_DFL);
            // Waits until the shell has moved this process to its own group and put that in the
            // foreground, so the guard starts there.
            receiveByte(toProgram[0]);
            PosixTerminalGuard guard(slave);
            const termios beforeStop = holdRawThenStop(guard, slave, SIGTSTP);
            // Continued in the background.
            const char answer = guard.changesWaiting()      ? changesWhileInTheBackground
                                : !guard.awaitsForeground() ? notAwaitingTheForeground
                                                            : passed;
            sendByte(toShell[1], answer);
            if (answer != passed) {
                return static_cast<int>(answer);
            }
            // Shorter than the alarm, so a miss is reported as foregroundNeverNoticed and not as a
            // death by SIGALRM.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // No signal marks the return to the foreground, so the guard is asked about every
            // millisecond.
            while (!guard.changesWaiting()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return foregroundNeverNoticed;
                }
                usleep(1000);
            }
            guard.waitForForeground();
            // By now the terminal must have been taken: a redraw is requested and nothing is
            // awaited any more.
            if (!guard.takeRedrawRequest() || guard.awaitsForeground()) {
                return noRedrawRequest;
            }
            termios taken{};
            tcgetattr(slave, &taken);
            return sameTerminalSettings(beforeStop, taken) ? passed : settingsNotTakenBack;
        });
        // The group must exist before tcsetpgrp() can name it, and both steps come before the byte
        // that lets the program go on.
        setpgid(program, program);
        tcsetpgrp(slave, program);
        sendByte(toProgram[1], passed);
        int waitStatus = 0;
        if (waitpid(program, &waitStatus, WUNTRACED) != program || !WIFSTOPPED(waitStatus)) {
            return notStopped;
        }
        tcsetpgrp(slave, getpgrp());
        // The shell has taken the foreground back first, so the group, addressed by the negative
        // number, wakes up in the background.
        kill(-program, SIGCONT);
        // The foreground is handed over only after this answer; earlier, the program could find
        // itself in front before it had checked its background state. On any other answer its own
        // exit status is passed on.
        if (receiveByte(toShell[0]) != passed) {
            return waitForChild(program);
        }
        tcsetpgrp(slave, program);
        return waitForChild(program);
    });
    EXPECT_EQ(status, passed);
    // The two texts must be adjacent, so nothing was written between the stop and the return to
    // the foreground.
    EXPECT_NE(terminal_.readUntil(takeBack).find(std::string(giveBack) + std::string(takeBack)),
              std::string::npos);
}

TEST_F(PosixTerminalGuardTest, ContinueWithoutAStopTakesNothing) {
    const int slave = terminal_.slave();
    const int status = runInChild([&] {
        PosixTerminalGuard guard(slave);
        guard.hold(giveBack);
        guard.setTakeBack(takeBack);
        // SIGCONT can also reach a process that never stopped; the guard must not take that for a
        // return.
        raise(SIGCONT);
        return guard.takeRedrawRequest() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "a redraw was asked for";
    // Not even the give-back bytes may appear, although the guard goes out of scope while still
    // holding.
    EXPECT_EQ(terminal_.readUntil(takeBack, std::chrono::milliseconds(100)), "");
}

TEST_F(PosixTerminalGuardTest, ResizeIsNotedOnceAndWritesNothing) {
    const int slave = terminal_.slave();
    const int status = runInChild([&] {
        PosixTerminalGuard guard(slave);
        guard.hold(giveBack);
        guard.setTakeBack(takeBack);
        if (guard.changesWaiting()) {
            return 1;
        }
        raise(SIGWINCH);
        // Evaluated left to right: asking leaves the change in place, the first takeResize()
        // clears it, and the second finds nothing. A resize alone must not ask for a redraw.
        if (!guard.changesWaiting() || !guard.takeResize() || guard.takeResize() ||
            guard.changesWaiting() || guard.takeRedrawRequest()) {
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "1: a change before any, 2: the resize not noted exactly once";
    EXPECT_EQ(terminal_.readUntil(takeBack, std::chrono::milliseconds(100)), "");
}

TEST_F(PosixTerminalGuardTest, ReleasePutsTheSettingsBackAndDisarms) {
    const int slave = terminal_.slave();
    const int status = runInChild([&] {
        PosixTerminalGuard guard(slave);
        guard.hold(giveBack);
        guard.release();
        // A second release must do no harm, and the SIGTERM after it must end the child without
        // any give-back bytes.
        guard.release();
        raise(SIGTERM);
        return 3;
    });
    EXPECT_EQ(status, killedBySignal + SIGTERM);
    EXPECT_EQ(terminal_.readUntil(giveBack, std::chrono::milliseconds(100)), "");
    EXPECT_TRUE(sameTerminalSettings(terminal_.settings(), atStart_));
}

TEST(PosixTerminalGuardOnPipeTest, IgnoredSignalStaysIgnored) {
    const ChildOutput end = runWithPipe([](int pipeEnd) {
        // Set before the guard exists, as nohup does for the program it starts. The guard must
        // leave it so, and the child lives on to return 7.
        signal(SIGHUP, SIG_IGN);
        PosixTerminalGuard guard(pipeEnd);
        guard.hold(giveBack);
        raise(SIGHUP);
        return 7;
    });
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(end.written, "");
}

// tcgetattr() fails on a pipe, so there are no settings to save or put back, yet the give-back
// bytes must be written before SIGQUIT ends the child.
TEST(PosixTerminalGuardOnPipeTest, WithoutSettingsTheBytesStillGoOut) {
    const ChildOutput end = runWithPipe([](int pipeEnd) {
        PosixTerminalGuard guard(pipeEnd);
        guard.hold(giveBack);
        raise(SIGQUIT);
        return 3;
    });
    EXPECT_EQ(end.status, killedBySignal + SIGQUIT);
    EXPECT_EQ(end.written, giveBack);
}

}  // namespace
}  // namespace talmerix

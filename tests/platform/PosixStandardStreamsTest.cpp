/*
 * Checks how the standard streams act once descriptors 0 and 1 are replaced by files, pipes,
 * sockets, the null device or a pseudo terminal. The replacement is done in a child process, so
 * the test runner keeps its own streams, and the child reports by its exit status: 0 for success,
 * a small number for the check that failed. The bulk write test also compares the bytes the parent
 * reads from the pipe. The signal tests read the pending set and the mask inside the child, since
 * both belong to the process that wrote.
 */
#include "platform/posix/PosixStandardStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fakes/ChildProcess.h"
#include "fakes/PseudoTerminal.h"

namespace talmerix {
namespace {

constexpr int inputDescriptor = 0;
constexpr int outputDescriptor = 1;
// Passed to alarm(): the default action of SIGALRM ends a child that hangs, so the parent's wait
// comes back with a failure.
constexpr unsigned childTimeLimitSeconds = 10;

// What a standard stream is connected to in a child; returns the descriptor to put in place.
enum class Target { file, pipe, nullDevice };

int openTarget(Target target, int forDescriptor) {
    switch (target) {
        case Target::file: {
            char name[] = "/tmp/talmerix-stream-XXXXXX";
            const int file = mkstemp(name);
            // The name goes at once while the open descriptor keeps the file alive, so nothing
            // stays in /tmp however the child ends.
            unlink(name);
            return file;
        }
        case Target::pipe: {
            int ends[2];
            if (pipe(ends) != 0) {
                return -1;
            }
            // Input gets the reading end and output the writing end; the other end stays open
            // until the child exits.
            return forDescriptor == inputDescriptor ? ends[0] : ends[1];
        }
        case Target::nullDevice:
            return open("/dev/null", O_RDWR);
    }
    return -1;
}

TEST(PosixStandardStreamsTest, FilesPipesAndNullDeviceCountAsRedirected) {
    for (const Target target : {Target::file, Target::pipe, Target::nullDevice}) {
        for (const int descriptor : {inputDescriptor, outputDescriptor}) {
            const int status = runInChild([&] {
                // A target that could not be opened is -1, which dup2 refuses, so a failed setup
                // ends as 2 and is not mistaken for the wrong answer, 1.
                if (dup2(openTarget(target, descriptor), descriptor) != descriptor) {
                    return 2;
                }
                PosixStandardStreams streams;
                const bool redirected = descriptor == inputDescriptor ? streams.inputRedirected()
                                                                      : streams.outputRedirected();
                return redirected ? 0 : 1;
            });
            EXPECT_EQ(status, 0) << "target " << static_cast<int>(target) << ", descriptor "
                                 << descriptor;
        }
    }
}

TEST(PosixStandardStreamsTest, WriteOutputDeliversEveryByteThroughAPipe) {
    // Far more than a pipe holds, so the writes come back partial or blocked.
    std::string data(1 << 20, '\0');
    for (std::size_t index = 0; index < data.size(); ++index) {
        // The values repeat every 251 bytes, and 4096 is no multiple of that, so swapped blocks of
        // that size would not compare equal. Index 36 gives 252 % 251 = 1.
        data[index] = static_cast<char>(index * 7 % 251);
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = startChild([&] {
        close(ends[0]);
        dup2(ends[1], outputDescriptor);
        PosixStandardStreams().writeOutput(data);
        return 0;
    });
    // read() reports the end only when no writer is left, so the parent's copy must be closed
    // before the loop or it would never finish.
    close(ends[1]);
    std::string received;
    char buffer[4096];
    ssize_t got;
    // The pipe is drained before the child is waited for: the other way round, the child would
    // block on the full pipe and the parent on the child.
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    EXPECT_EQ(waitForChild(child), 0);
    EXPECT_TRUE(received == data) << "received " << received.size() << " bytes";
}

// The two kinds of stream whose write raises SIGPIPE once the reader is gone.
enum class BrokenStream { pipe, socket };

// Makes standard output a pipe or socket whose reading end is closed, so every write meets
// EPIPE.
bool outputWithoutReader(BrokenStream kind = BrokenStream::pipe) {
    int ends[2];
    const int made =
        kind == BrokenStream::pipe ? pipe(ends) : socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    if (made != 0) {
        return false;
    }
    // The pair was made inside the child, so no other process holds this end and closing it leaves
    // no reader.
    close(ends[0]);
    return dup2(ends[1], outputDescriptor) == outputDescriptor;
}

TEST(PosixStandardStreamsTest, WriteToAClosedPipeOrSocketNeitherKillsNorLeavesASignal) {
    for (const BrokenStream kind : {BrokenStream::pipe, BrokenStream::socket}) {
        const int status = runInChild([kind] {
            if (!outputWithoutReader(kind)) {
                return 2;
            }
            PosixStandardStreams().writeOutput("lost");
            sigset_t pending;
            sigset_t mask;
            sigpending(&pending);
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            // A SIGPIPE still pending would strike later, and one left blocked would hide later
            // ones from the caller, so both sets must be free of it.
            return sigismember(&pending, SIGPIPE) == 0 && sigismember(&mask, SIGPIPE) == 0 ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << (kind == BrokenStream::pipe ? "pipe" : "socket")
                             << "; 1000 and above: ended by that signal";
    }
}

TEST(PosixStandardStreamsTest, SignalTheCallerHeldPendingStaysPendingAfterAWrite) {
    const int status = runInChild([] {
        if (!outputWithoutReader()) {
            return 2;
        }
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // Blocking comes before raise(), as the default action of SIGPIPE would end the child
        // here.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        raise(SIGPIPE);
        // The failing write raises SIGPIPE while one is already pending. The two merge into one,
        // so clearing it after the write would also take the caller's.
        PosixStandardStreams().writeOutput("lost");
        sigset_t pending;
        sigset_t mask;
        sigpending(&pending);
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&pending, SIGPIPE) == 1 && sigismember(&mask, SIGPIPE) == 1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "1000 and above: ended by that signal";
}

TEST(PosixStandardStreamsTest, KeyWaitReturnsAtOnceWhenInputIsNotATerminal) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The child inherits the writing end too, so a read of this pipe would block and not see an
    // end of file; only a wait that skips reading returns before the alarm.
    const int status = runInChild([&] {
        alarm(childTimeLimitSeconds);
        dup2(ends[0], inputDescriptor);
        PosixStandardStreams().waitForFreshKey();
        return 0;
    });
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(status, 0) << "the wait blocked on a pipe that never delivers";
}

TEST(PosixStandardStreamsTest, TerminalCountsAsNotRedirected) {
    const PseudoTerminal terminal;
    if (!terminal.valid()) {
        GTEST_SKIP() << "no pseudo terminal available";
    }
    const int status = runInChild([&] {
        dup2(terminal.slave(), inputDescriptor);
        dup2(terminal.slave(), outputDescriptor);
        PosixStandardStreams streams;
        return !streams.inputRedirected() && !streams.outputRedirected() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace talmerix

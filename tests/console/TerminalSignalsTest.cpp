#include "console/TerminalSignals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "console/TerminalRenderer.h"

namespace talmerix {
namespace {

struct ChildEnd {
    bool signalled = false;
    int signalNumber = 0;
    int exitStatus = -1;
    std::string written;
};

// Runs body in a child process with its "terminal" a pipe and reports how the child ended.
ChildEnd runChild(const std::function<void(int terminalDescriptor)>& body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        body(pipeEnds[1]);
        _exit(0);
    }
    close(pipeEnds[1]);
    ChildEnd end;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        end.written.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    end.signalled = WIFSIGNALED(status);
    end.signalNumber = end.signalled ? WTERMSIG(status) : 0;
    end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

TEST(TerminalSignalsTest, EndingSignalResetsTerminalThenEndsByIt) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE("signal " + std::to_string(signalNumber));
        const ChildEnd end = runChild([&](int terminal) {
            installTerminalSignals(terminal);
            raise(signalNumber);
            _exit(3);
        });
        EXPECT_TRUE(end.signalled);
        EXPECT_EQ(end.signalNumber, signalNumber);
        EXPECT_EQ(end.written, terminalResetSequence);
    }
}

TEST(TerminalSignalsTest, IgnoredSignalStaysIgnored) {
    const ChildEnd end = runChild([](int terminal) {
        signal(SIGHUP, SIG_IGN);
        installTerminalSignals(terminal);
        raise(SIGHUP);
        _exit(7);
    });
    EXPECT_FALSE(end.signalled);
    EXPECT_EQ(end.exitStatus, 7);
    EXPECT_EQ(end.written, "");
}

TEST(TerminalSignalsTest, RemovedHandlersWriteNothing) {
    const ChildEnd end = runChild([](int terminal) {
        installTerminalSignals(terminal);
        removeTerminalSignals();
        raise(SIGTERM);
        _exit(3);
    });
    EXPECT_TRUE(end.signalled);
    EXPECT_EQ(end.signalNumber, SIGTERM);
    EXPECT_EQ(end.written, "");
}

}  // namespace
}  // namespace talmerix

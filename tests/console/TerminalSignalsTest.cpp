/*
 * Checks how the installed handlers treat signals, each time in a child process whose terminal is
 * a pipe, because a real ending signal would stop the test program too.
 */
#include "console/TerminalSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "console/TerminalRenderer.h"
#include "fakes/ChildProcess.h"

namespace talmerix {
namespace {

TEST(TerminalSignalsTest, EndingSignalResetsTerminalThenEndsByIt) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE("signal " + std::to_string(signalNumber));
        const ChildOutput end = runWithPipe([&](int terminal) {
            installTerminalSignals(terminal);
            raise(signalNumber);
            // Reached only if the signal did not end the child, so status 3 would show a handler
            // that swallowed it.
            return 3;
        });
        EXPECT_EQ(end.status, endedBySignal + signalNumber);
        EXPECT_EQ(end.written, terminalResetSequence);
    }
}

TEST(TerminalSignalsTest, IgnoredSignalStaysIgnored) {
    const ChildOutput end = runWithPipe([](int terminal) {
        // Ignoring comes before installing, as when a parent process starts the program with
        // hangups ignored; the installation must leave that alone.
        signal(SIGHUP, SIG_IGN);
        installTerminalSignals(terminal);
        raise(SIGHUP);
        return 7;
    });
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(end.written, "");
}

TEST(TerminalSignalsTest, RemovedHandlersWriteNothing) {
    const ChildOutput end = runWithPipe([](int terminal) {
        installTerminalSignals(terminal);
        // After removal the signal ends the child by its default action, without the reset
        // sequence.
        removeTerminalSignals();
        raise(SIGTERM);
        return 3;
    });
    EXPECT_EQ(end.status, endedBySignal + SIGTERM);
    EXPECT_EQ(end.written, "");
}

}  // namespace
}  // namespace talmerix

/*
 * Checks where PosixTerminal gets its size and where its clear sequence goes, with a controlling
 * terminal and without any terminal. The child leaves its session first and then either opens a
 * pseudo terminal, which becomes its controlling terminal, or has only the null device as output.
 * The parent sets the window size and reads the output on the master side.
 */
#include "platform/posix/PosixTerminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ChildProcess.h"

namespace talmerix {
namespace {

constexpr unsigned childTimeLimitSeconds = 10;

// A pseudo terminal that becomes the controlling terminal and standard output of a child.
class ControllingTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            GTEST_SKIP() << "no pseudo terminal available";
        }
        // Copied at once, since ptsname returns a buffer that a later call may overwrite.
        slaveName_ = ptsname(master_);
    }
    void TearDown() override {
        if (master_ >= 0) {
            close(master_);
        }
    }

    // The order matters: setsid leaves the child without a controlling terminal, and the first
    // terminal it then opens without O_NOCTTY becomes one. The PosixTerminal is made only after
    // standard output is in place. Status 90 means the slave could not be opened.
    pid_t startOnTerminal(const std::function<int(PosixTerminal&)>& body) const {
        const std::string name = slaveName_;
        return startChild([name, body] {
            alarm(childTimeLimitSeconds);
            setsid();
            const int slave = open(name.c_str(), O_RDWR);
            if (slave < 0) {
                return 90;
            }
            dup2(slave, STDOUT_FILENO);
            PosixTerminal terminal;
            return body(terminal);
        });
    }

    // What the child has written, read until the text holds the needle or time runs out.
    std::string readUntil(std::string_view needle) const {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (text.find(needle) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            // Polls for 50 ms at a time so that the deadline is checked even when nothing arrives.
            pollfd request{master_, POLLIN, 0};
            if (poll(&request, 1, 50) > 0) {
                char buffer[256];
                const ssize_t got = read(master_, buffer, sizeof buffer);
                // On Linux the master gives an error once the last slave descriptor is closed, so
                // the text so far is all there will be.
                if (got <= 0) {
                    break;
                }
                text.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return text;
    }

    int master_ = -1;
    std::string slaveName_;
};

TEST_F(ControllingTerminalTest, SizeComesFromTheWindow) {
    winsize window{};
    // Unlike the fallback of 80 by 25 in both values, so a failed query cannot pass as success.
    window.ws_col = 100;
    window.ws_row = 30;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
    const int status = waitForChild(startOnTerminal([](PosixTerminal& terminal) {
        const TerminalSize size = terminal.size();
        return size.columns == 100 && size.rows == 30 ? 0 : 1;
    }));
    EXPECT_EQ(status, 0);
}

TEST_F(ControllingTerminalTest, ClearReachesTheControllingTerminal) {
    const pid_t child = startOnTerminal([](PosixTerminal& terminal) {
        terminal.clearControllingTerminal();
        return 0;
    });
    // Reading stops at the clear sequence; the search then makes sure that the cursor was sent
    // home directly before it.
    EXPECT_NE(readUntil("\033[2J").find("\033[H\033[2J"), std::string::npos);
    EXPECT_EQ(waitForChild(child), 0);
}

TEST(PosixTerminalTest, WithoutAnyTerminalFallsBack) {
    const int status = runInChild([] {
        alarm(childTimeLimitSeconds);
        // Takes the inherited controlling terminal away; with the null device as output there is
        // then no terminal to ask or to clear, and the clear call must simply return.
        setsid();
        const int nullDevice = open("/dev/null", O_RDWR);
        dup2(nullDevice, STDOUT_FILENO);
        PosixTerminal terminal;
        terminal.clearControllingTerminal();
        const TerminalSize size = terminal.size();
        return size.columns == 80 && size.rows == 25 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace talmerix

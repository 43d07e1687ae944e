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
constexpr std::string_view cursorRequest = "\033[6n";

TEST(CursorReportTest, FindsTheReportAmongOtherBytes) {
    using Position = std::optional<std::pair<int, int>>;
    const std::vector<std::pair<std::string, Position>> cases = {
        {"\033[12;40R", std::pair{12, 40}},
        {"typed\033[3;7R", std::pair{3, 7}},
        {"\033[A\033[25;1R", std::pair{25, 1}},
        {"\033[12;40", std::nullopt},
        {"\033[;4R", std::nullopt},
        {"\033[4;R", std::nullopt},
        {"12;40R", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [received, position] : cases) {
        EXPECT_EQ(parseCursorReport(received), position) << testing::PrintToString(received);
    }
}

// A pseudo terminal that becomes the controlling terminal and standard output of a child.
class ControllingTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            GTEST_SKIP() << "no pseudo terminal available";
        }
        slaveName_ = ptsname(master_);
    }
    void TearDown() override {
        if (master_ >= 0) {
            close(master_);
        }
    }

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
            pollfd request{master_, POLLIN, 0};
            if (poll(&request, 1, 50) > 0) {
                char buffer[256];
                const ssize_t got = read(master_, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                text.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return text;
    }

    void answer(std::string_view bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master_ = -1;
    std::string slaveName_;
};

TEST_F(ControllingTerminalTest, SizeComesFromTheWindow) {
    winsize window{};
    window.ws_col = 100;
    window.ws_row = 30;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
    const int status = waitForChild(startOnTerminal([](PosixTerminal& terminal) {
        const TerminalSize size = terminal.size();
        return terminal.isTerminal() && size.columns == 100 && size.rows == 30 ? 0 : 1;
    }));
    EXPECT_EQ(status, 0);
}

TEST_F(ControllingTerminalTest, CursorQueryReadsTheReportAndRestoresSettings) {
    enum Result { passed, wrongPosition, settingsChanged };
    const pid_t child = startOnTerminal([](PosixTerminal& terminal) {
        termios before{};
        tcgetattr(STDOUT_FILENO, &before);
        const auto position = terminal.queryCursorPosition();
        termios after{};
        tcgetattr(STDOUT_FILENO, &after);
        if (position != std::pair{7, 12}) {
            return wrongPosition;
        }
        return before.c_lflag == after.c_lflag &&
                       std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0
                   ? passed
                   : settingsChanged;
    });
    EXPECT_NE(readUntil(cursorRequest).find(cursorRequest), std::string::npos);
    answer("x\033[7;12R");
    EXPECT_EQ(waitForChild(child), passed);
}

TEST_F(ControllingTerminalTest, CursorQueryGivesUpWhenUnanswered) {
    const pid_t child = startOnTerminal([](PosixTerminal& terminal) {
        const auto start = std::chrono::steady_clock::now();
        const bool none = !terminal.queryCursorPosition().has_value();
        return none && std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ? 0 : 1;
    });
    readUntil(cursorRequest);
    EXPECT_EQ(waitForChild(child), 0);
}

TEST_F(ControllingTerminalTest, ClearReachesTheControllingTerminal) {
    const pid_t child = startOnTerminal([](PosixTerminal& terminal) {
        terminal.clearControllingTerminal();
        return 0;
    });
    EXPECT_NE(readUntil("\033[2J").find("\033[H\033[2J"), std::string::npos);
    EXPECT_EQ(waitForChild(child), 0);
}

// Each query takes only its own answer: keys typed before it and a late answer to an earlier
// query are dropped, and a late answer left at the end is read away before anyone else sees it.
TEST_F(ControllingTerminalTest, CursorQueryTakesOnlyItsOwnAnswer) {
    using Position = std::optional<std::pair<int, int>>;
    struct Exchange {
        const char* name;
        std::string typedBefore;  // sent while the query is still to come
        std::string lateAnswer;   // sent when the query has given up
        std::string answer;       // sent at once, or nothing
        Position expected;
    };
    const std::vector<Exchange> exchanges = {
        {"unanswered", "", "\033[5;5R", "", std::nullopt},
        {"after a late answer", "", "", "\033[9;9R", std::pair{9, 9}},
        {"keys typed before", "typed\033[3;3R", "", "\033[7;7R", std::pair{7, 7}},
        {"unanswered again", "", "\033[2;2R", "", std::nullopt},
    };
    enum ChildResult { passed = 0, wrongPosition = 10, lateAnswerLeft = 20 };
    const pid_t child = startOnTerminal([&](PosixTerminal& terminal) -> int {
        for (std::size_t index = 0; index < exchanges.size(); ++index) {
            if (!exchanges[index].typedBefore.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            if (terminal.queryCursorPosition() != exchanges[index].expected) {
                return wrongPosition + static_cast<int>(index);
            }
        }
        terminal.discardLateAnswer();
        termios peek{};
        tcgetattr(STDOUT_FILENO, &peek);
        peek.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        peek.c_cc[VMIN] = 0;
        peek.c_cc[VTIME] = 0;
        tcsetattr(STDOUT_FILENO, TCSANOW, &peek);
        char leftOver;
        return read(STDOUT_FILENO, &leftOver, 1) > 0 ? lateAnswerLeft : passed;
    });
    // Later than the query waits, but within the next wait.
    constexpr auto late = std::chrono::milliseconds(280);
    for (std::size_t index = 0; index < exchanges.size(); ++index) {
        const Exchange& exchange = exchanges[index];
        SCOPED_TRACE(exchange.name);
        ASSERT_NE(readUntil(cursorRequest).find(cursorRequest), std::string::npos);
        if (!exchange.answer.empty()) {
            answer(exchange.answer);
        }
        if (!exchange.lateAnswer.empty()) {
            std::this_thread::sleep_for(late);
            answer(exchange.lateAnswer);
        }
        if (index + 1 < exchanges.size()) {
            answer(exchanges[index + 1].typedBefore);
        }
    }
    EXPECT_EQ(waitForChild(child), passed)
        << "10 and up: wrong position in that exchange; 20: a late answer was left";
}

TEST(PosixTerminalTest, WithoutAnyTerminalFallsBack) {
    const int status = runInChild([] {
        alarm(childTimeLimitSeconds);
        setsid();
        const int nullDevice = open("/dev/null", O_RDWR);
        dup2(nullDevice, STDOUT_FILENO);
        PosixTerminal terminal;
        terminal.clearControllingTerminal();
        const TerminalSize size = terminal.size();
        return !terminal.isTerminal() && size.columns == 80 && size.rows == 25 &&
                       !terminal.queryCursorPosition().has_value()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace talmerix

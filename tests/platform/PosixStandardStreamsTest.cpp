#include "helpers/CaseName.h"
#include "platform/posix/PosixStandardStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "fakes/ChildProcess.h"
#include "helpers/Latin1Locale.h"

namespace talmerix {
namespace {

constexpr int inputDescriptor = 0;
constexpr int outputDescriptor = 1;
constexpr unsigned childTimeLimitSeconds = 10;

// What a standard stream is connected to in a child; returns the descriptor to put in place.
enum class Target { file, pipe, nullDevice };

int openTarget(Target target, int forDescriptor) {
    switch (target) {
        case Target::file: {
            char name[] = "/tmp/talmerix-stream-XXXXXX";
            const int file = mkstemp(name);
            unlink(name);
            return file;
        }
        case Target::pipe: {
            int ends[2];
            if (pipe(ends) != 0) {
                return -1;
            }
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
    close(ends[1]);
    std::string received;
    char buffer[4096];
    ssize_t got;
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
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        raise(SIGPIPE);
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

// A pseudo terminal: the test types on the master side, the child reads the slave side.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            GTEST_SKIP() << "no pseudo terminal available";
        }
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
    }
    void TearDown() override {
        if (slave_ >= 0) {
            close(slave_);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }

    void type(const std::string& keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    bool echoIsOff() const {
        termios settings{};
        return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
    }
    // All the terminal has shown so far: what was echoed back.
    std::string shown() const {
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::string text;
        char buffer[256];
        ssize_t got;
        while ((got = read(master_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    int master_ = -1;
    int slave_ = -1;
};

bool sameSettings(const termios& left, const termios& right) {
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag &&
           left.c_cflag == right.c_cflag && left.c_lflag == right.c_lflag &&
           std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

TEST_F(TerminalTest, TerminalCountsAsNotRedirected) {
    const int status = runInChild([this] {
        dup2(slave_, inputDescriptor);
        dup2(slave_, outputDescriptor);
        PosixStandardStreams streams;
        return !streams.inputRedirected() && !streams.outputRedirected() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

struct KeyCase {
    const char* name;
    std::string bytes;
    bool split;  // each byte 150 ms after the one before, as a slow link delivers them

    // Printed by its name: the default prints the object's bytes.
    friend void PrintTo(const KeyCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class KeyWaitTest : public TerminalTest, public ::testing::WithParamInterface<KeyCase> {};

// Whatever the key sends is taken whole, however its bytes arrive, so no part of it reaches
// whoever reads next; the key typed after it does.
TEST_P(KeyWaitTest, DropsEarlierKeysTakesTheKeyWholeAndRestoresSettings) {
    enum ChildResult { passed, settingsChanged, wrongLeftOver };
    type("early\nab");
    const pid_t child = startChild([this] {
        alarm(childTimeLimitSeconds);
        dup2(slave_, inputDescriptor);
        termios before{};
        tcgetattr(inputDescriptor, &before);
        PosixStandardStreams().waitForFreshKey();
        termios after{};
        tcgetattr(inputDescriptor, &after);
        if (!sameSettings(before, after)) {
            return settingsChanged;
        }
        termios peek = after;
        peek.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        peek.c_cc[VMIN] = 0;
        peek.c_cc[VTIME] = 5;
        tcsetattr(inputDescriptor, TCSANOW, &peek);
        char leftOver[8];
        const ssize_t got = read(inputDescriptor, leftOver, sizeof leftOver);
        return got == 1 && leftOver[0] == 'z' ? passed : wrongLeftOver;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!echoIsOff() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const KeyCase& key = GetParam();
    if (key.split) {
        for (const char byte : key.bytes) {
            type(std::string(1, byte));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        type("z");
    } else {
        type(key.bytes + "z");
    }
    EXPECT_EQ(waitForChild(child), passed) << "1000 and above: ended by that signal";
    EXPECT_EQ(shown().find(key.bytes.back()), std::string::npos) << "the key was echoed";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWaitTest,
                         ::testing::Values(KeyCase{"Letter", "k", false},
                                           KeyCase{"ArrowUp", "\033[A", false},
                                           KeyCase{"FunctionKey1", "\033OP", false},
                                           KeyCase{"FunctionKey5", "\033[15~", false},
                                           KeyCase{"TwoByteLetter", "\xC3\xA9", false},
                                           KeyCase{"ThreeByteLetter", "\xE2\x82\xAC", false},
                                           KeyCase{"SplitArrowUp", "\033[A", true},
                                           KeyCase{"SplitFunctionKey5", "\033[15~", true},
                                           KeyCase{"SplitTwoByteLetter", "\xC3\xA9", true}),
                         CaseName());

// Bytes typed apart, and what the key prompt must leave for the shell.
struct LeftoverCase {
    const char* name;
    bool latin1;  // in an ISO-8859-1 locale, where a byte is a key
    std::string key;
    std::string after;  // typed 200 ms after the key, as a person types the next key
    std::string leftover;

    friend void PrintTo(const LeftoverCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class KeyLeftoverTest : public TerminalTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(KeyLeftoverTest, WhatDoesNotBelongToTheKeyStaysForTheShell) {
    const LeftoverCase& key = GetParam();
    const Latin1Locale& latin1 = Latin1Locale::instance();
    if (key.latin1 && !latin1.available()) {
        GTEST_SKIP() << "this machine cannot make an ISO-8859-1 locale (localedef, locales)";
    }
    const pid_t child = startChild([&] {
        alarm(childTimeLimitSeconds);
        dup2(slave_, inputDescriptor);
        if (key.latin1) {
            putenv(const_cast<char*>(strdup(latin1.locpathEntry().c_str())));
            putenv(const_cast<char*>(strdup(latin1.lcAllEntry().c_str())));
        } else {
            putenv(const_cast<char*>("LC_ALL=C.UTF-8"));
        }
        PosixStandardStreams().waitForFreshKey();
        termios peek{};
        tcgetattr(inputDescriptor, &peek);
        peek.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        peek.c_cc[VMIN] = 0;
        peek.c_cc[VTIME] = 5;
        tcsetattr(inputDescriptor, TCSANOW, &peek);
        std::string leftOver(16, '\0');
        const ssize_t got = read(inputDescriptor, leftOver.data(), leftOver.size());
        leftOver.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return leftOver == key.leftover ? 0 : 1;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!echoIsOff() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    type(key.key);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    type(key.after);
    EXPECT_EQ(waitForChild(child), 0) << "1000 and above: ended by that signal";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyLeftoverTest,
    ::testing::Values(LeftoverCase{"EscapeThenLetter", false, "\033", "x", "x"},
                      LeftoverCase{"EscapeThenDigit", false, "\033", "1", "1"},
                      LeftoverCase{"EscapeThenSequence", false, "\033", "[A", ""},
                      LeftoverCase{"LetterOfEightBitLocale", true, "\xE9", "ab", "ab"},
                      LeftoverCase{"LeadByteInUtf8Locale", false, "\xE9", "ab", ""}),
    CaseName());

// A lone Esc answers once the wait for the rest of a sequence is over, well within a second.
TEST_F(TerminalTest, LoneEscapeAnswersAfterTheWaitForMore) {
    const pid_t child = startChild([this] {
        alarm(childTimeLimitSeconds);
        dup2(slave_, inputDescriptor);
        PosixStandardStreams().waitForFreshKey();
        return 0;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!echoIsOff() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto typed = std::chrono::steady_clock::now();
    type("\033");
    EXPECT_EQ(waitForChild(child), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::seconds(1));
}

}  // namespace
}  // namespace talmerix

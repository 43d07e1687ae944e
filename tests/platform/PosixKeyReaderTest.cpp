#include "platform/posix/PosixKeyReader.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "fakes/ChildProcess.h"
#include "fakes/PseudoTerminal.h"
#include "helpers/CaseName.h"
#include "helpers/Latin1Locale.h"

namespace talmerix {
namespace {

constexpr unsigned childTimeLimitSeconds = 10;
// As a person types the next key after the one that answers.
constexpr auto nextKeyLater = std::chrono::milliseconds(200);

class KeyReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!terminal_.valid()) {
            GTEST_SKIP() << "no pseudo terminal available";
        }
    }

    // Returns once the child waits for its key: echo goes off before the keys typed so far
    // are dropped, so a little more time lets the drop pass.
    void awaitKeyWait() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((terminal_.settings().c_lflag & ECHO) != 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // In the child after its key: what the terminal holds for whoever reads next.
    std::string whatReachesTheShell() const {
        termios peek = terminal_.settings();
        peek.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        peek.c_cc[VMIN] = 0;
        peek.c_cc[VTIME] = 5;
        tcsetattr(terminal_.slave(), TCSANOW, &peek);
        std::string leftOver(64, '\0');
        const ssize_t got = read(terminal_.slave(), leftOver.data(), leftOver.size());
        leftOver.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return leftOver;
    }

    PseudoTerminal terminal_;
};

struct KeyCase {
    const char* name;
    std::string bytes;

    // Printed by its name: the default prints the object's bytes.
    friend void PrintTo(const KeyCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class KeyWaitTest : public KeyReaderTest, public ::testing::WithParamInterface<KeyCase> {};

// The keys typed before the wait are dropped, the key is taken whole without echo, and the
// key typed right after it stays.
TEST_P(KeyWaitTest, DropsEarlierKeysTakesTheKeyWholeAndRestoresSettings) {
    enum ChildResult { passed, settingsChanged, wrongLeftOver };
    terminal_.type("early\nab");
    const pid_t child = startChild([this] {
        alarm(childTimeLimitSeconds);
        const termios before = terminal_.settings();
        waitForFreshKeyPress(terminal_.slave());
        if (!sameTerminalSettings(before, terminal_.settings())) {
            return settingsChanged;
        }
        return whatReachesTheShell() == "z" ? passed : wrongLeftOver;
    });
    awaitKeyWait();
    const KeyCase& key = GetParam();
    terminal_.type(key.bytes + "z");
    EXPECT_EQ(waitForChild(child), passed) << "1000 and above: ended by that signal";
    EXPECT_EQ(
        terminal_.readUntil(key.bytes.substr(key.bytes.size() - 1), std::chrono::milliseconds(100))
            .find(key.bytes.back()),
        std::string::npos)
        << "the key was echoed";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWaitTest,
                         ::testing::Values(KeyCase{"Letter", "k"}, KeyCase{"ArrowUp", "\033[A"},
                                           KeyCase{"FunctionKey5", "\033[15~"},
                                           KeyCase{"TwoByteLetter", "\xC3\xA9"}),
                         CaseName());

// A key press, then more keys typed a moment later.
struct LeftoverCase {
    const char* name;
    bool latin1;  // in an ISO-8859-1 locale, where a byte is a key; else in C.UTF-8
    std::string key;
    std::string after;

    friend void PrintTo(const LeftoverCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class KeyLeftoverTest : public KeyReaderTest, public ::testing::WithParamInterface<LeftoverCase> {};

// Nothing typed after the answering key is read, and nothing read is put back: the later keys
// reach the shell whole and in order.
TEST_P(KeyLeftoverTest, KeysTypedAfterTheKeyReachTheShellAsTyped) {
    const LeftoverCase& key = GetParam();
    const Latin1Locale& latin1 = Latin1Locale::instance();
    if (key.latin1 && !latin1.available()) {
        GTEST_SKIP() << "this machine cannot make an ISO-8859-1 locale (localedef, locales)";
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = startChild([&] {
        alarm(childTimeLimitSeconds);
        close(ends[0]);
        if (key.latin1) {
            putenv(strdup(latin1.locpathEntry().c_str()));
            putenv(strdup(latin1.lcAllEntry().c_str()));
        } else {
            putenv(const_cast<char*>("LC_ALL=C.UTF-8"));
        }
        waitForFreshKeyPress(terminal_.slave());
        const std::string leftOver = whatReachesTheShell();
        return write(ends[1], leftOver.data(), leftOver.size()) ==
                       static_cast<ssize_t>(leftOver.size())
                   ? 0
                   : 1;
    });
    close(ends[1]);
    awaitKeyWait();
    terminal_.type(key.key);
    std::this_thread::sleep_for(nextKeyLater);
    terminal_.type(key.after);
    EXPECT_EQ(waitForChild(child), 0) << "1000 and above: ended by that signal";
    std::string reached(64, '\0');
    const ssize_t got = read(ends[0], reached.data(), reached.size());
    close(ends[0]);
    reached.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(reached, key.after);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyLeftoverTest,
    ::testing::Values(LeftoverCase{"EscapeThenEcho", false, "\033", "echo X"},
                      LeftoverCase{"EscapeThenDigit", false, "\033", "1"},
                      LeftoverCase{"EscapeThenBlankAndSlash", false, "\033", " /"},
                      LeftoverCase{"EscapeThenArrowUp", false, "\033", "\033[A"},
                      LeftoverCase{"AltXThenEcho", false, "\033x", "echo Y"},
                      LeftoverCase{"EscapeEscapeThenEcho", false, "\033\033", "echo Z"},
                      LeftoverCase{"ArrowUpThenEcho", false, "\033[A", "echo W"},
                      LeftoverCase{"LetterOfEightBitLocale", true, "\xE9", "ab"},
                      LeftoverCase{"StrayLatin1ByteInUtf8Locale", false, "\xE9", "abc"},
                      LeftoverCase{"Utf8LetterThenEcho", false, "\xC3\xA9", "echo V"}),
    CaseName());

}  // namespace
}  // namespace talmerix

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "RunChecks.h"
#include "TmuxSession.h"
#include "errors/MessageTable.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

// As a person types the next keys after the one that answers the prompt.
constexpr auto nextKeysLater = std::chrono::milliseconds(200);
constexpr const char* typedLine = "echo X";

class KeyPromptTmuxTest : public TmuxRunTest {
protected:
    // A run whose delete cannot start ends at the key prompt.
    void startPromptingRun(PaneRun run) {
        folder_.writeFile(nodelistName, sampleNodelist());
        std::filesystem::copy_file(VANISHING_INTERPRETER_BINARY, folder_ / "INTERP");
        interpreter_ = (folder_ / "INTERP").string();
        run.readLine = true;
        startRun(run);
    }

    bool prompting() const {
        return tmux("capture-pane -p").find(reportText::keyPrompt) != std::string::npos;
    }

    // Answers with the key, then types a command line for the shell a moment later.
    void answerThenTypeALine(const std::string& key) {
        tmux("send-keys " + key);
        std::this_thread::sleep_for(nextKeysLater);
        tmux(std::string("send-keys -l '") + typedLine + "'");
        tmux("send-keys Enter");
    }
};

struct AnswerCase {
    const char* name;
    const char* key;  // as tmux send-keys names it

    friend void PrintTo(const AnswerCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class KeyPromptAnswerTest : public KeyPromptTmuxTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

// The answering key press is taken whole and alone: the line typed after it reaches the shell
// as typed, with nothing of the key before it and nothing of it lost.
TEST_P(KeyPromptAnswerTest, LineTypedAfterTheAnswerReachesTheShellAsTyped) {
    startPromptingRun({});
    ASSERT_TRUE(waitFor([&] { return prompting(); })) << "no key prompt";
    answerThenTypeALine(GetParam().key);
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the key did not end the run";
    EXPECT_EQ(folder_.readFile("line"), typedLine);
    expectTerminalReset(paneRowsNow());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPromptAnswerTest,
                         ::testing::Values(AnswerCase{"Escape", "Escape"},
                                           AnswerCase{"AltX", "M-x"},
                                           AnswerCase{"EscapeEscape", "Escape Escape"},
                                           AnswerCase{"ArrowUp", "Up"}),
                         CaseName());

// Nothing is put into the terminal's input: the key reader makes no TIOCSTI call, even for a
// key press of two bytes.
TEST_F(KeyPromptTmuxTest, AnswerPutsNothingIntoTheTerminal) {
    const std::filesystem::path strace = tracer();
    if (strace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const std::filesystem::path log = folder_ / "ioctl.log";
    startPromptingRun(
        PaneRun{.startedBy = strace.string() + " -qq -e trace=ioctl -o " + log.string()});
    ASSERT_TRUE(waitFor([&] { return prompting() || folder_.exists("done"); }));
    if (!prompting()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    answerThenTypeALine("M-x");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the key did not end the run";
    const std::string calls = folder_.readFile("ioctl.log");
    EXPECT_NE(calls.find("TCGETS"), std::string::npos) << "the trace holds no terminal call";
    EXPECT_EQ(calls.find("TIOCSTI"), std::string::npos) << calls;
    EXPECT_EQ(folder_.readFile("line"), typedLine);
}

}  // namespace
}  // namespace talmerix

/*
 * Drives CommandRunner with a fake process starter and a fake console, so no interpreter runs. The
 * starter records path, arguments and environment of each start, while the console counts the
 * hand-overs before and after it. From these records the tests pin down how the interpreter is
 * found, which texts are refused, and that the console is restored before a failed start is
 * reported.
 */
#include "console/CommandRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "fakes/FakeCommandConsole.h"
#include "fakes/FakeProcessStarter.h"

namespace talmerix {
namespace {

constexpr const char* fallback = "/opt/talmerix/bin/talmerix-cmd";
std::string fallbackInterpreter() {
    return fallback;
}

// Gives 0 when runCommand returns and the error's number when it throws a RunError; another
// exception would pass through and fail the test.
int errorOf(CommandRunner& runner, const std::string& commandText) {
    try {
        runner.runCommand(commandText);
    } catch (const RunError& error) {
        return error.number();
    }
    return 0;
}

class CommandRunnerTest : public ::testing::Test {
protected:
    // The runner reads the environment kept here, which the next call replaces.
    CommandRunner runnerWith(std::vector<std::string> environment) {
        environment_ = std::move(environment);
        return CommandRunner(starter, console, environment_, fallbackInterpreter);
    }

    // The records add up over the calls of one test; GoogleTest builds a new fixture for the next.
    FakeProcessStarter starter;
    FakeCommandConsole console;
    std::vector<std::string> environment_;
};

TEST_F(CommandRunnerTest, StartsInterpreterWithSwitchTextAndCopyOfEnvironment) {
    const std::vector<std::string> environment{"PATH=/usr/bin", "COMSPEC=/bin/cmd", "HOME=/h"};
    CommandRunner runner = runnerWith(environment);
    runner.runCommand("DEL NODELIST.TMP>NUL");

    ASSERT_EQ(starter.calls.size(), 1u);
    EXPECT_EQ(starter.calls[0].path, "/bin/cmd");
    // The path stands twice, as the file to start and as argument zero. The command text stays a
    // single argument, with its blank and its redirection left to the interpreter.
    EXPECT_EQ(starter.calls[0].arguments,
              (std::vector<std::string>{"/bin/cmd", "/C", "DEL NODELIST.TMP>NUL"}));
    EXPECT_EQ(starter.calls[0].environment, environment);
}

TEST_F(CommandRunnerTest, EmptyTextStartsInterpreterWithoutSwitch) {
    CommandRunner runner = runnerWith({});
    runner.runCommand("");
    ASSERT_EQ(starter.calls.size(), 1u);
    // Argument zero alone: an empty text adds neither /C nor an empty argument.
    EXPECT_EQ(starter.calls[0].arguments, std::vector<std::string>{fallback});
}

TEST_F(CommandRunnerTest, InterpreterPathComesFromFirstComspecStringAsTheSystemComparesNames) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        // What the default comparison of names finds; anyCase is what EnvironmentNames::anyCase
        // finds in the same environment.
        std::string exactCase;
        std::string anyCase;
    };
    // With Comspec before COMSPEC the two modes part: the exact one passes over the first string
    // and gives /bin/exact, the other stops there and gives /bin/other. An empty value counts as
    // found, so it does not lead to the fallback.
    const std::vector<Case> cases{
        {"absent", {"PATH=/usr/bin", "HOME=/h"}, fallback, fallback},
        {"empty environment", {}, fallback, fallback},
        {"lower case", {"comspec=/bin/lower"}, fallback, "/bin/lower"},
        {"mixed case", {"ComSpec=/bin/mixed"}, fallback, "/bin/mixed"},
        {"exact after other case",
         {"Comspec=/bin/other", "COMSPEC=/bin/exact"},
         "/bin/exact",
         "/bin/other"},
        {"not at start", {"XCOMSPEC=/bin/prefixed"}, fallback, fallback},
        {"without equals sign", {"COMSPEC"}, fallback, fallback},
        {"shorter than the name", {"COMS"}, fallback, fallback},
        {"first of two wins",
         {"COMSPEC=/bin/first", "COMSPEC=/bin/second"},
         "/bin/first",
         "/bin/first"},
        {"value kept byte for byte", {"COMSPEC= /my cmd=x"}, " /my cmd=x", " /my cmd=x"},
        {"empty value", {"COMSPEC="}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runnerWith(c.environment).interpreterPath(), c.exactCase) << c.name;
        const CommandRunner anyCase(starter, console, c.environment, fallbackInterpreter,
                                    EnvironmentNames::anyCase);
        EXPECT_EQ(anyCase.interpreterPath(), c.anyCase) << c.name << ", any case";
    }
}

TEST_F(CommandRunnerTest, TextOfLongestLengthIsAccepted) {
    CommandRunner runner = runnerWith({});
    // The longest text taken; the 125 characters of the next test are one too many.
    const std::string text(124, 'A');
    runner.runCommand(text);
    ASSERT_EQ(starter.calls.size(), 1u);
    EXPECT_EQ(starter.calls[0].arguments.back(), text);
}

TEST_F(CommandRunnerTest, TooLongTextRaisesIllegalFunctionCallBeforeAnything) {
    CommandRunner runner = runnerWith({});
    EXPECT_EQ(errorOf(runner, std::string(125, 'A')), errorNumber::illegalFunctionCall);
    // The length is checked before the hand-over, so a refusal leaves no console to restore.
    EXPECT_TRUE(starter.calls.empty());
    EXPECT_EQ(console.beforeCount, 0);
    EXPECT_EQ(console.afterCount, 0);
}

// A wait cut short while the command runs lets the console draw again, inside the hand-over.
TEST_F(CommandRunnerTest, ConsoleIsHandedOverAroundCommandAndRefreshedWhenTheWaitIsCut) {
    CommandRunner runner = runnerWith({});
    // No count can be -1, so a callback that never ran fails the expectations below.
    int beforeSeenByCommand = -1;
    int afterSeenByCommand = -1;
    starter.onStart = [&](const StartCall& call) {
        beforeSeenByCommand = console.beforeCount;
        afterSeenByCommand = console.afterCount;
        // Leaves just the lambda when it fails, not the test; the check is needed because calling
        // an empty function would throw.
        ASSERT_TRUE(call.interruption);
        EXPECT_FALSE(call.interruption());
        // From here on the answer turns from false to true. The callback is called twice in all,
        // which the two refreshes expected below match.
        console.awaitingForeground = true;
        EXPECT_TRUE(call.interruption()) << "the wait is not asked to call again";
    };
    runner.runCommand("DEL X");
    EXPECT_EQ(beforeSeenByCommand, 1);
    EXPECT_EQ(afterSeenByCommand, 0);
    EXPECT_EQ(console.afterCount, 1);
    EXPECT_EQ(console.refreshCount, 2);
}

TEST_F(CommandRunnerTest, StartOutcomeDecidesErrorAfterConsoleIsRestored) {
    struct Case {
        StartOutcome outcome;
        int expectedError;
    };
    // A command that ended by a signal did start, so it raises nothing; just the two failures to
    // start become errors.
    const std::vector<Case> cases{{StartOutcome::ended, 0},
                                  {StartOutcome::endedBySignal, 0},
                                  {StartOutcome::noMemory, errorNumber::outOfMemory},
                                  {StartOutcome::failed, errorNumber::illegalFunctionCall}};
    for (const Case& c : cases) {
        // New fakes for each case let both counts be exactly 1, also where runCommand throws.
        FakeProcessStarter caseStarter;
        FakeCommandConsole caseConsole;
        caseStarter.outcome = c.outcome;
        const std::vector<std::string> noEnvironment;
        CommandRunner runner(caseStarter, caseConsole, noEnvironment, fallbackInterpreter);
        EXPECT_EQ(errorOf(runner, "COPY A B"), c.expectedError);
        EXPECT_EQ(caseConsole.beforeCount, 1);
        EXPECT_EQ(caseConsole.afterCount, 1);
    }
}

TEST_F(CommandRunnerTest, TellsWhetherTheInterpreterWasEndedBySignal) {
    CommandRunner runner = runnerWith({});
    // The outcomes that raise no error reach the caller as the return value instead.
    for (const StartOutcome outcome : {StartOutcome::ended, StartOutcome::endedBySignal}) {
        starter.outcome = outcome;
        EXPECT_EQ(runner.runCommand("COPY A B"), outcome);
    }
}

}  // namespace
}  // namespace talmerix

/*
 * Runs one command text through the command interpreter and waits for it, telling the console
 * before and after. The interpreter's path comes from the COMSPEC entry of the environment, or
 * from the fallback function when there is no such entry. A text that is too long, or a start that
 * fails, ends in a raised error; a failed start adds the path, where it came from and the
 * starter's reason.
 */
#include "console/CommandRunner.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

// The longest command text handed to the interpreter, on every system alike.
constexpr std::size_t longestCommandText = 124;
constexpr std::string_view runOnceSwitch = "/C";
constexpr std::string_view interpreterVariable = "COMSPEC=";

// Folds only a to z, whatever the locale.
bool sameLetter(char one, char other) {
    const auto upper = [](char byte) {
        return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
    };
    return upper(one) == upper(other);
}

bool beginsWith(std::string_view entry, std::string_view start, EnvironmentNames names) {
    if (names == EnvironmentNames::exactCase) {
        return entry.starts_with(start);
    }
    // The size test must come first: std::equal reads as many bytes of the entry as the start has.
    return entry.size() >= start.size() &&
           std::equal(start.begin(), start.end(), entry.begin(), sameLetter);
}

}  // namespace

CommandRunner::CommandRunner(ProcessStarter& starter, CommandConsole& console,
                             const std::vector<std::string>& environment,
                             std::string (*fallbackInterpreter)(), EnvironmentNames names)
    : starter_(starter),
      console_(console),
      environment_(environment),
      fallbackInterpreter_(fallbackInterpreter),
      names_(names) {}

std::optional<std::string> interpreterInEnvironment(const std::vector<std::string>& environment,
                                                    EnvironmentNames names) {
    for (const std::string& entry : environment) {
        if (beginsWith(entry, interpreterVariable, names)) {
            // The first matching entry wins. "COMSPEC=/bin/sh" gives "/bin/sh"; an entry with
            // nothing after the equals sign gives an empty path, which still counts as found and
            // keeps the fallback from being asked.
            return entry.substr(interpreterVariable.size());
        }
    }
    return std::nullopt;
}

std::optional<std::string> CommandRunner::interpreterFromEnvironment() const {
    return interpreterInEnvironment(environment_, names_);
}

std::string CommandRunner::interpreterPath() const {
    if (std::optional<std::string> named = interpreterFromEnvironment()) {
        return std::move(*named);
    }
    return fallbackInterpreter_();
}

StartOutcome CommandRunner::runCommand(std::string_view commandText) {
    // Tested before the console or the starter is touched: 124 characters pass, 125 raise the
    // error.
    if (commandText.size() > longestCommandText) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    const std::string path = interpreterPath();
    // An empty text starts the interpreter bare: no switch, no command.
    std::vector<std::string> arguments{path};
    if (!commandText.empty()) {
        arguments.emplace_back(runOnceSwitch);
        arguments.emplace_back(commandText);
    }

    console_.beforeCommand();
    const StartOutcome outcome =
        starter_.runAndWait(path, arguments, environment_, [this] { return console_.refresh(); });
    // Comes before the outcome is looked at, so that the console is also told of the end when the
    // start failed and an error is about to be raised.
    console_.afterCommand();

    if (outcome == StartOutcome::noMemory) {
        raiseError(errorNumber::outOfMemory, startFailure(path));
    }
    if (outcome == StartOutcome::failed) {
        raiseError(errorNumber::illegalFunctionCall, startFailure(path));
    }
    return outcome;
}

// Looks the variable up again only to tell whether the path came from it or from the fallback.
FailureDetail CommandRunner::startFailure(const std::string& path) const {
    return FailureDetail{FailureDetail::Subject::interpreter, path,
                         interpreterFromEnvironment() ? "from COMSPEC" : "COMSPEC names none",
                         starter_.startFailureReason()};
}

}  // namespace talmerix

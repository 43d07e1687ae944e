#include "console/CommandRunner.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

constexpr std::size_t longestCommandText = 124;
constexpr std::string_view runOnceSwitch = "/C";
constexpr char tailEnd = '\r';
constexpr std::string_view interpreterVariable = "COMSPEC=";

// Tail layout: the length byte, the switch, one blank, then the text.
constexpr std::size_t switchStart = 1;
constexpr std::size_t textStart = switchStart + runOnceSwitch.size() + 1;

// The interpreter's argument vector after argument 0, read back from the tail it was given.
std::vector<std::string> tailArguments(const std::string& tail) {
    const auto length = static_cast<unsigned char>(tail.front());
    if (length == 0) {
        return {};
    }
    return {tail.substr(switchStart, runOnceSwitch.size()),
            tail.substr(textStart, length + 1 - textStart)};
}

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
    return entry.size() >= start.size() &&
           std::equal(start.begin(), start.end(), entry.begin(), sameLetter);
}

}  // namespace

CommandRunner::CommandRunner(ProcessStarter& starter, CommandConsole& console,
                             std::vector<std::string> environment,
                             std::string (*fallbackInterpreter)(), EnvironmentNames names)
    : starter_(starter),
      console_(console),
      environment_(std::move(environment)),
      fallbackInterpreter_(fallbackInterpreter),
      names_(names) {}

std::string CommandRunner::commandTail(std::string_view commandText) {
    std::string tail;
    if (commandText.empty()) {
        tail.push_back('\0');
    } else {
        tail.push_back(static_cast<char>(textStart - 1 + commandText.size()));
        tail.append(runOnceSwitch);
        tail.push_back(' ');
        tail.append(commandText);
    }
    tail.push_back(tailEnd);
    return tail;
}

std::optional<std::string> interpreterInEnvironment(const std::vector<std::string>& environment,
                                                    EnvironmentNames names) {
    for (const std::string& entry : environment) {
        if (beginsWith(entry, interpreterVariable, names)) {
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
    if (commandText.size() > longestCommandText) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    const std::string tail = commandTail(commandText);
    const std::string path = interpreterPath();
    std::vector<std::string> arguments{path};
    for (std::string& argument : tailArguments(tail)) {
        arguments.push_back(std::move(argument));
    }

    console_.beforeCommand();
    const StartOutcome outcome =
        starter_.runAndWait(path, arguments, environment_, [this] { return console_.refresh(); });
    console_.afterCommand();

    if (outcome == StartOutcome::noMemory) {
        raiseError(errorNumber::outOfMemory, startFailure(path));
    }
    if (outcome == StartOutcome::failed) {
        raiseError(errorNumber::illegalFunctionCall, startFailure(path));
    }
    return outcome;
}

FailureDetail CommandRunner::startFailure(const std::string& path) const {
    return FailureDetail{FailureDetail::Subject::interpreter, path,
                         interpreterFromEnvironment() ? "from COMSPEC" : "COMSPEC names none",
                         starter_.startFailureReason()};
}

}  // namespace talmerix

#include "interpreter/Commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "interpreter/CommandLine.h"
#include "interpreter/CommandMessages.h"
#include "platform/posix/OwnLinkOpen.h"
#include "platform/posix/SystemCalls.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

using textBytes::lineEnd;
constexpr std::string_view wildcards = "*?";
constexpr mode_t newFileMode = 0666;

bool hasWildcard(std::string_view name) {
    return name.find_first_of(wildcards) != std::string_view::npos;
}

struct NamedCommand {
    std::string_view name;
    bool (*run)(const std::vector<std::string>& names, int output);
};

// The handlers get the words after the command name, so a new command needs just an entry here and
// a function of this signature.
constexpr std::array<NamedCommand, 3> commands{{
    {"COPY", copyCommand},
    {"DEL", deleteCommand},
    {"ERASE", deleteCommand},
}};

bool runCommandWords(const std::vector<std::string>& words, int output) {
    if (words.empty()) {
        return true;
    }
    for (const NamedCommand& command : commands) {
        if (equalsIgnoringCase(words.front(), command.name)) {
            return command.run(std::vector<std::string>(words.begin() + 1, words.end()), output);
        }
    }
    writeMessage(output, message::badCommand);
    return false;
}

int openRedirection(const OutputRedirection& redirection) {
    const int mode = redirection.append ? O_APPEND : O_TRUNC;
    return openRetrying(hostPath(redirection.name), O_WRONLY | O_CREAT | O_CLOEXEC | mode,
                        newFileMode);
}

// Deletes the last part of name in its folder, which is reached by the owner rule: another
// account's link on the way cannot make the command delete a file of the runner's elsewhere.
// 0, or the errno value.
int unlinkInOwnFolder(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos || slash + 1 == name.size()) {
        return retryingInterrupts([&] { return unlink(name.c_str()); }) == 0 ? 0 : errno;
    }
    const OwnLinkOpen folder = openFolderThroughOwnLinks(name.substr(0, slash + 1));
    if (folder.descriptor < 0) {
        return folder.foreignLink ? EACCES : folder.error;
    }
    const std::string lastPart = name.substr(slash + 1);
    const int error =
        retryingInterrupts([&] { return unlinkat(folder.descriptor, lastPart.c_str(), 0); }) == 0
            ? 0
            : errno;
    close(folder.descriptor);
    return error;
}

}  // namespace

// The count is checked first, so after a true result a caller may index up to expectedCount names
// without a further check.
bool namesUsable(const std::vector<std::string>& names, std::size_t expectedCount, int output) {
    if (names.size() != expectedCount) {
        writeMessage(output, message::parameterCount);
        return false;
    }
    if (std::ranges::any_of(names, [](const std::string& name) { return hasWildcard(name); })) {
        writeMessage(output, message::fileNotFound);
        return false;
    }
    return true;
}

bool runCommandLine(const CommandLine& line, int standardOutput) {
    if (!line.output) {
        return runCommandWords(line.words, standardOutput);
    }
    // Messages for the null device need not be written at all.
    if (isNullDevice(line.output->name)) {
        return runCommandWords(line.words, discardedOutput);
    }
    // The file is opened before the command is looked up, so a line with an unknown command still
    // creates or empties it, and the "Bad command" message lands in it. If the open fails, the
    // command does not run and the message goes to standard output instead.
    const int output = openRedirection(*line.output);
    if (output < 0) {
        writeMessage(standardOutput, message::creationError);
        return false;
    }
    const bool succeeded = runCommandWords(line.words, output);
    close(output);
    return succeeded;
}

bool deleteCommand(const std::vector<std::string>& names, int output) {
    if (!namesUsable(names, 1, output)) {
        return false;
    }
    const std::string& name = names.front();
    if (isNullDevice(name)) {
        writeMessage(output, message::accessDenied);
        return false;
    }
    if (const int error = unlinkInOwnFolder(name); error != 0) {
        const bool missing = error == ENOENT || error == ENOTDIR;
        writeMessage(output, missing ? message::fileNotFound : message::accessDenied);
        return false;
    }
    return true;
}

void writeMessage(int output, std::string_view text) {
    if (output == discardedOutput) {
        return;
    }
    // Put together without allocating, so it can be written when memory has run out; every
    // message fits, a longer text goes in two writes.
    std::array<char, 128> line;
    // The line end counts too: a text of 126 characters just fits the 128 bytes, one of 127 does
    // not.
    if (text.size() + lineEnd.size() > line.size()) {
        writeAll(output, text);
        writeAll(output, lineEnd);
        return;
    }
    std::copy(text.begin(), text.end(), line.begin());
    std::copy(lineEnd.begin(), lineEnd.end(),
              line.begin() + static_cast<std::ptrdiff_t>(text.size()));
    writeAll(output, {line.data(), text.size() + lineEnd.size()});
}

}  // namespace talmerix
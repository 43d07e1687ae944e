#include <unistd.h>

#include <new>
#include <string>
#include <string_view>

#include "interpreter/CommandLine.h"
#include "interpreter/Commands.h"

namespace {

using namespace talmerix;

constexpr std::string_view runOnceSwitch = "/C";
constexpr std::string_view usage = "Usage: talmerix-cmd /C command";
constexpr std::string_view syntaxError = "Syntax error";
constexpr std::string_view noMemory = "Insufficient memory";
constexpr int success = 0;
constexpr int failure = 1;

// The command line after the switch, whether it came as one argument or as several.
std::string joinedCommandLine(int argc, char** argv) {
    std::string line;
    for (int index = 2; index < argc; ++index) {
        if (index > 2) {
            line.push_back(' ');
        }
        line.append(argv[index]);
    }
    return line;
}

// Ends the command when an allocation finds no memory, without needing memory to say so.
[[noreturn]] void endForLackOfMemory() {
    writeMessage(STDOUT_FILENO, noMemory);
    _exit(failure);
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(endForLackOfMemory);
    if (argc < 2 || !equalsIgnoringCase(argv[1], runOnceSwitch)) {
        writeMessage(STDOUT_FILENO, usage);
        return failure;
    }
    const std::optional<CommandLine> line = parseCommandLine(joinedCommandLine(argc, argv));
    if (!line) {
        writeMessage(STDOUT_FILENO, syntaxError);
        return failure;
    }
    return runCommandLine(*line, STDOUT_FILENO) ? success : failure;
}

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmerix {

struct OutputRedirection {
    std::string name;
    bool append = false;  // ">>name" rather than ">name"
};

// One command line cut into its words, the command name first, with the redirection of the
// command's standard output taken out. The last redirection given wins.
struct CommandLine {
    std::vector<std::string> words;
    std::optional<OutputRedirection> output;
};

// Words are separated by blanks and tabs; ">name" and ">>name" may stand attached to a word
// or apart from it. Empty when a redirection names no file.
std::optional<CommandLine> parseCommandLine(std::string_view text);

bool equalsIgnoringCase(std::string_view left, std::string_view right);

// Whether the name is the null device NUL, in any case.
bool isNullDevice(std::string_view name);

// The host path a file name of the command language stands for.
std::string hostPath(std::string_view name);

}  // namespace talmerix

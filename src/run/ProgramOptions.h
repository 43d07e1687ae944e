#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talmerix {

// What the command line asks for.
enum class OptionAction {
    run,          // convert, after entering each folder of `directories` in turn
    showHelp,     // the usage text on standard output, exit 0
    showVersion,  // the version line on standard output, exit 0
    usageError,   // `text` on standard error, exit usageErrorStatus
};

inline constexpr int usageErrorStatus = 2;

struct ProgramOptions {
    OptionAction action = OptionAction::run;
    std::vector<std::string> directories;  // from -C and --directory, in the order given
    std::string text;                      // what to print for every action but run
};

// Reads the arguments after the program's name, in order; the first --help, --version or
// faulty argument decides, and nothing after it is read.
ProgramOptions parseOptions(const std::vector<std::string>& arguments);

// The folder a run works in, as the command line gives it: the folders of -C joined in
// turn, "." without any.
std::string folderAsGiven(const std::vector<std::string>& directories);

// The refusal of a run that finds its folder locked: by another run, or by a program one
// started that still lives. Here and below, names and words of the command line go through
// escapedName.
std::string folderBusyText(std::string_view folder);

// "talmerix: DIR: reason" for a folder that cannot be entered.
std::string directoryErrorText(std::string_view directory, std::string_view reason);

}  // namespace talmerix

/*
 * Turns the command-line arguments into one ProgramOptions value and builds the texts that go with
 * it. parseOptions reads from left to right and stops at the first help, version or faulty
 * argument; otherwise it returns the folders in the order given. folderAsGiven then joins such a
 * list into one path for display, and the last two functions word the messages about a folder.
 */
#include "run/ProgramOptions.h"

#include <cstddef>

#include "platform/HelpTexts.h"
#include "run/EscapedName.h"

namespace talmerix {
namespace {

std::string usageText() {
    return std::string(
               "Usage: talmerix [-C DIR]\n"
               "Turn the nodelist NODELIST.BBS of the current folder into the printable\n"
               "listing TALMERIX.BBS, through the staging copy NODELIST.TMP, which is deleted\n"
               "afterwards.\n"
               "\n"
               "  -C DIR, --directory=DIR  change to DIR first, then run as usual\n"
               "  -h, --help               show this text and exit\n"
               "      --version            show the version and exit\n"
               "\n") +
           std::string(systemHelpTexts.interpreter) +
           "\n"
           "Exit status:\n"
           "  0    the listing is written, or this text or the version is shown\n"
           "  1    this text or the version could not be written\n" +
           std::string(systemHelpTexts.statusTwo) +
           "  70   the folder is locked by another run or a program it started, or its lock\n"
           "       cannot be taken: nothing was touched (70 is also Permission denied)\n"
           "  N    the number of the error reported, such as 5 (Illegal function call),\n"
           "       53 (File not found) or 75 (Path/File access error)\n" +
           std::string(systemHelpTexts.machinery) + "\n" +
           std::string(systemHelpTexts.documentation);
}

std::string versionText() {
    return std::string("talmerix ") + TALMERIX_VERSION +
           "\n"
           "Copyright (C) 2026 the talmerix authors\n"
           "License: MIT\n";
}

constexpr std::string_view directoryShort = "-C";
constexpr std::string_view directoryLong = "--directory";
constexpr std::string_view endOfOptions = "--";

ProgramOptions withText(OptionAction action, std::string text) {
    ProgramOptions options;
    options.action = action;
    options.text = std::move(text);
    return options;
}

// Adds the program's name and the help hint; the complaint goes in as it is, so callers escape
// what the user typed.
ProgramOptions usageError(const std::string& complaint) {
    return withText(OptionAction::usageError,
                    "talmerix: " + complaint + "\nTry 'talmerix --help'.\n");
}

}  // namespace

ProgramOptions parseOptions(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (optionsEnded) {
            // No operands are taken, so "--" may only come last; even a second "--" is refused
            // here.
            return usageError("unknown argument '" + escapedName(argument) + "'");
        }
        if (argument == endOfOptions) {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            // Returns at once, without the folders gathered so far and with later arguments
            // unread: "-h --bogus" shows the help, "--bogus -h" is a usage error.
            return withText(OptionAction::showHelp, usageText());
        } else if (argument == "--version") {
            return withText(OptionAction::showVersion, versionText());
        } else if (argument == directoryShort || argument == directoryLong) {
            if (index + 1 == arguments.size()) {
                return usageError("option '" + std::string(argument) + "' needs a folder");
            }
            // The next argument is taken whatever it looks like, so "-C --help" names a folder
            // "--help". The increment keeps the loop from reading it again as an option.
            options.directories.push_back(arguments[++index]);
        } else if (argument.starts_with(directoryShort)) {
            // A bare "-C" was handled above, so some text follows here: "-C/bbs" gives "/bbs", and
            // "-C=x" gives "=x".
            options.directories.emplace_back(argument.substr(directoryShort.size()));
        } else if (argument.starts_with(directoryLong) &&
                   argument.substr(directoryLong.size()).starts_with('=')) {
            // The extra 1 skips the equals sign; "--directory=" alone adds an empty name.
            options.directories.emplace_back(argument.substr(directoryLong.size() + 1));
        } else {
            return usageError("unknown argument '" + escapedName(argument) + "'");
        }
    }
    return options;
}

// Follows the folders as successive changes would: "/a", "b", "/c", "d" gives "/c/d", since an
// absolute folder discards what came before. With no folders the result is ".".
std::string folderAsGiven(const std::vector<std::string>& directories) {
    std::string folder = ".";
    for (const std::string& directory : directories) {
        if (folder == "." || directory.starts_with('/')) {
            folder = directory;
        } else {
            // No second slash after one already there: "/" and "bbs" give "/bbs".
            folder += (folder.ends_with('/') ? "" : "/") + directory;
        }
    }
    return folder;
}

std::string folderBusyText(std::string_view folder) {
    return "talmerix: " + escapedName(folder) + ": locked by another run or a program it started\n";
}

std::string directoryErrorText(std::string_view directory, std::string_view reason) {
    return "talmerix: " + escapedName(directory) + ": " + std::string(reason) + "\n";
}

}  // namespace talmerix

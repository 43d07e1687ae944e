/*
 * Checks how command-line words become an action, a list of folders or a message, and pins the
 * texts a user reads. A parameterised table feeds word lists to parseOptions and compares the
 * parts of the result that matter for the action. Separate tests then search the help text for
 * required pieces, compare the version text exactly, and check the messages that name a folder.
 * Expected help pieces differ between Windows and other systems, so they are chosen at compile
 * time.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "helpers/CaseName.h"
#include "run/ProgramOptions.h"

namespace talmerix {
namespace {

using Words = std::vector<std::string>;

// One command line and its expected outcome. Arguments leave out the program name: the case None
// is an empty list and still means run.
struct OptionCase {
    std::string name;
    Words arguments;
    OptionAction action;
    // Folders are expected as typed and in order, not joined: "-C /srv -C bbs" gives two entries,
    // "/srv" and "bbs".
    Words directories;
    std::string text;  // for a usage error: the whole text; otherwise checked apart

    // Printed by its name: the default prints the object's bytes, heap addresses included.
    friend void PrintTo(const OptionCase& testCase, std::ostream* out) { *out << testCase.name; }
};

// Builds the whole expected message, so a case states just the offending word. An empty word still
// shows its quotes, as ''.
std::string unknown(const std::string& word) {
    return "talmerix: unknown argument '" + word + "'\nTry 'talmerix --help'.\n";
}

class ParseOptionsTest : public ::testing::TestWithParam<OptionCase> {};

// Directories are compared only when the action is run, and text only for a usage error. The empty
// fields in the help and version rows are therefore placeholders, not expectations;
// VersionAfterDirectory leaves its folder "x" out for this reason.
TEST_P(ParseOptionsTest, ReadsArgumentsInOrder) {
    const OptionCase& optionCase = GetParam();
    const ProgramOptions options = parseOptions(optionCase.arguments);
    EXPECT_EQ(options.action, optionCase.action);
    if (optionCase.action == OptionAction::run) {
        EXPECT_EQ(options.directories, optionCase.directories);
    }
    if (optionCase.action == OptionAction::usageError) {
        EXPECT_EQ(options.text, optionCase.text);
    }
}

// The first word that settles the outcome wins: "--help --bogus" shows help, while "extra --help"
// is an error about "extra". An option that needs a folder takes the next word whatever it looks
// like, so "-C --help" runs in a folder named "--help". After "--" nothing is an option any more,
// which makes "-h" a stray word. An empty folder in "--directory=" is accepted here, but a missing
// one is an error.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseOptionsTest,
    ::testing::Values(
        OptionCase{"None", {}, OptionAction::run, {}, ""},
        OptionCase{"EndOfOptionsAlone", {"--"}, OptionAction::run, {}, ""},
        OptionCase{"DirectoryApart", {"-C", "/srv/bbs"}, OptionAction::run, {"/srv/bbs"}, ""},
        OptionCase{"DirectoryJoined", {"-C/srv/bbs"}, OptionAction::run, {"/srv/bbs"}, ""},
        OptionCase{
            "LongDirectoryWithEquals", {"--directory=nodes"}, OptionAction::run, {"nodes"}, ""},
        OptionCase{
            "LongDirectoryApart", {"--directory", "nodes"}, OptionAction::run, {"nodes"}, ""},
        OptionCase{"EmptyDirectory", {"--directory="}, OptionAction::run, {""}, ""},
        OptionCase{"SeveralDirectoriesInOrder",
                   {"-C", "/srv", "-C", "bbs", "--"},
                   OptionAction::run,
                   {"/srv", "bbs"},
                   ""},
        OptionCase{
            "DirectoryNamedLikeAnOption", {"-C", "--help"}, OptionAction::run, {"--help"}, ""},
        OptionCase{"ShortHelp", {"-h"}, OptionAction::showHelp, {}, ""},
        OptionCase{"LongHelp", {"--help"}, OptionAction::showHelp, {}, ""},
        OptionCase{"HelpBeforeFaultyWord", {"--help", "--bogus"}, OptionAction::showHelp, {}, ""},
        OptionCase{"Version", {"--version"}, OptionAction::showVersion, {}, ""},
        OptionCase{
            "VersionAfterDirectory", {"-C", "x", "--version"}, OptionAction::showVersion, {}, ""},
        OptionCase{
            "UnknownLongOption", {"--bogus"}, OptionAction::usageError, {}, unknown("--bogus")},
        OptionCase{"UnknownShortOption", {"-x"}, OptionAction::usageError, {}, unknown("-x")},
        OptionCase{
            "StrayWord", {"NODELIST.BBS"}, OptionAction::usageError, {}, unknown("NODELIST.BBS")},
        OptionCase{"EmptyWord", {""}, OptionAction::usageError, {}, unknown("")},
        OptionCase{
            "WordAfterEndOfOptions", {"--", "-h"}, OptionAction::usageError, {}, unknown("-h")},
        OptionCase{"FaultyWordBeforeHelp",
                   {"extra", "--help"},
                   OptionAction::usageError,
                   {},
                   unknown("extra")},
        OptionCase{"PrefixOfLongOption",
                   {"--directoryx"},
                   OptionAction::usageError,
                   {},
                   unknown("--directoryx")},
        OptionCase{"AbbreviatedHelp", {"--he"}, OptionAction::usageError, {}, unknown("--he")},
        OptionCase{"ShortDirectoryWithoutFolder",
                   {"-C"},
                   OptionAction::usageError,
                   {},
                   "talmerix: option '-C' needs a folder\nTry 'talmerix --help'.\n"},
        OptionCase{"LongDirectoryWithoutFolder",
                   {"--directory"},
                   OptionAction::usageError,
                   {},
                   "talmerix: option '--directory' needs a folder\nTry 'talmerix --help'.\n"}),
    CaseName());

// On Windows status 2 also stands for the folders cmd.exe cannot stage in.
#if defined(_WIN32)
constexpr const char* fallbackInterpreter = "cmd.exe";
constexpr const char* documentation = "talmerix.txt";
// The newline and seven blanks are part of the match, so rewrapping or reindenting this passage of
// the help text breaks the test.
constexpr const char* folderRefusal = "over 246 characters,\n       or a network path";
#else
constexpr const char* fallbackInterpreter = "talmerix-cmd";
constexpr const char* documentation = "man talmerix";
// The closing newline requires the phrase to end its line in the help text.
constexpr const char* folderRefusal = "a folder of -C that cannot be entered\n";
#endif

// Each piece is searched for on its own, so the order of the help text is free. A failure prints
// the missing piece.
TEST(ParseOptionsTexts, HelpNamesOptionsAndThisSystemsInterpreterRefusalsAndDocumentation) {
    const std::string help = parseOptions({"--help"}).text;
    for (const char* part :
         {"Usage: talmerix", "NODELIST.BBS", "TALMERIX.BBS", "-C DIR", "--directory=DIR", "--help",
          "--version", "Exit status", "machinery failed", fallbackInterpreter, folderRefusal,
          documentation}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
}

// Starting from a std::string makes each + a string concatenation; two plain literals cannot be
// added. The comparison is exact, so any extra line in the version text fails.
TEST(ParseOptionsTexts, VersionGivesCopyrightAndLicenceAfterTheVersionLine) {
    EXPECT_EQ(parseOptions({"--version"}).text, std::string("talmerix ") + TALMERIX_VERSION +
                                                    "\nCopyright (C) 2026 the talmerix authors\n"
                                                    "License: MIT\n");
}

// Each status a script can see stands at the start of a line of its own, with what it means.
TEST(ParseOptionsTexts, HelpTagsEveryExitStatus) {
    const std::string help = parseOptions({"--help"}).text;
    // The leading newline anchors a status to the start of a line; without it, a number in running
    // text could match. "53 (File not found)" has no anchor because it may stand anywhere in a
    // line.
    for (const char* tagged :
         {"\n  0    the listing is written", "\n  1    this text or the version could not",
          "\n  2    a wrong command line", "\n  70   the folder is locked by another run",
          "\n  N    the number of the error reported", "53 (File not found)",
          "\n  255  the program's own machinery failed"}) {
        EXPECT_NE(help.find(tagged), std::string::npos) << tagged;
    }
}

// An 80-column terminal wraps a line of 80 characters before its line end.
TEST(ParseOptionsTexts, EveryHelpLineFitsAnEightyColumnTerminal) {
    const std::string help = parseOptions({"--help"}).text;
    std::size_t lineStart = 0;
    // Each step measures from lineStart up to the newline, which is not counted: 79 characters
    // pass and 80 fail. The next line starts one past the newline, and an empty line simply
    // measures 0.
    for (std::size_t end = help.find('\n'); end != std::string::npos;
         lineStart = end + 1, end = help.find('\n', lineStart)) {
        EXPECT_LT(end - lineStart, 80U) << help.substr(lineStart, end - lineStart);
    }
}

// The folder name holds an escape byte and a newline. Shown as \033 and \n in plain characters,
// they can neither clear the screen nor split the message, so the only real newline is the one
// that ends it.
TEST(FolderTexts, ShowTheFolderNameEscaped) {
    const std::string folder = "bbs\x1b[2J\n";
    EXPECT_EQ(folderBusyText(folder),
              "talmerix: bbs\\033[2J\\n: locked by another run or a program it started\n");
    EXPECT_EQ(directoryErrorText(folder, "No such file or directory"),
              "talmerix: bbs\\033[2J\\n: No such file or directory\n");
}

// An ordinary path passes through unchanged, and the reason follows after a colon.
TEST(DirectoryErrorText, NamesFolderAndReason) {
    EXPECT_EQ(directoryErrorText("/srv/bbs", "No such file or directory"),
              "talmerix: /srv/bbs: No such file or directory\n");
}

}  // namespace
}  // namespace talmerix

/*
 * Starts the built talmerix program with many command lines and checks its answer, its exit status
 * and what it leaves on disk. Two parameterized suites take their cases from tables: command lines
 * that end in an answer or an error, and ways to name the folder to work in. A last test sends the
 * answers to a full device. Each test makes its own TempFolder, fills a ProgramRequest, passes it
 * to runProgram and judges the ProgramResult, looking at exited first because the exit status has
 * a meaning only then.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using Words = std::vector<std::string>;

constexpr char escape = '\x1B';
// Ends the usage errors only. The errors about a folder that cannot be entered also exit with 2
// but come without this line.
constexpr const char* tryHelp = "Try 'talmerix --help'.\n";

// Every name in the folder with its content.
std::map<std::string, std::string> contentsOf(const TempFolder& folder) {
    // Comparing two of these maps shows in one check whether a file was added, removed, renamed or
    // changed. A file rewritten with the same bytes does not show.
    std::map<std::string, std::string> contents;
    for (const std::string& name : entryNames(folder)) {
        contents[name] = folder.readFile(name);
    }
    return contents;
}

// The table below fills this by position, so a new field must keep the order of the values there.
// An empty outputStart or outputEnd matches whatever was written.
struct OptionCase {
    std::string name;
    Words arguments;
    int exitStatus;
    std::string outputStart;  // standard output begins with this
    std::string outputEnd;    // and ends with this
    std::string errorOutput;  // the whole of standard error

    // Printed by its name: the default prints the object's bytes, heap addresses included.
    friend void PrintTo(const OptionCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class CommandLineOptions : public ::testing::TestWithParam<OptionCase> {};

// Standard output is a terminal here, so a run that went ahead would clear the screen.
TEST_P(CommandLineOptions, AnswerWithoutTouchingFolderOrScreen) {
    const OptionCase& optionCase = GetParam();
    TempFolder folder("talmerix-options");
    placeSample(folder, nodelistName);
    placeOldListing(folder);
    // Taken after both files are placed and before the start, so that any difference at the end
    // comes from the run.
    const auto before = contentsOf(folder);
    ProgramRequest request = talmerixRequest(folder.path());
    request.arguments = optionCase.arguments;
    // Without this the messages would go to the test's own standard error and errorOutput would
    // stay empty.
    request.captureErrorOutput = true;
    // The terminal is raw, so a "\n" arrives as "\n" and the expected texts need no "\r".
    request.outputOnTerminal = true;

    const ProgramResult result = runProgram(request);

    // Stops the test here: without a normal exit the status is just the placeholder -1 and the
    // checks below would only add noise.
    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, optionCase.exitStatus);
    EXPECT_TRUE(result.output.starts_with(optionCase.outputStart)) << result.output;
    EXPECT_TRUE(result.output.ends_with(optionCase.outputEnd)) << result.output;
    EXPECT_EQ(result.errorOutput, optionCase.errorOutput);
    EXPECT_EQ(result.output.find(escape), std::string::npos) << "escape sequence written";
    EXPECT_EQ(contentsOf(folder), before);
}

// Builds a case with status 2 and two lines of standard error. The line "unknown argument '-v'"
// becomes "talmerix: unknown argument '-v'", followed by the hint to try --help.
OptionCase usageError(const std::string& name, const Words& arguments, const std::string& line) {
    return OptionCase{name, arguments, 2, "", "", "talmerix: " + line + "\n" + tryHelp};
}

// Only the first and last lines of the help are fixed here, so the text between them can change
// without breaking these cases.
const std::string helpStart = "Usage: talmerix [-C DIR]\n";
const std::string helpEnd = "Full documentation: man talmerix\n";
// The newline is part of the expected start, so a longer version that merely begins with
// TALMERIX_VERSION does not match.
const std::string versionStart = std::string("talmerix ") + TALMERIX_VERSION + "\n";
const std::string versionEnd = "License: MIT\n";

// Control characters in an argument must come back in visible form: byte 27 as \033, byte 7 as
// \007 and a newline as \n, where "\\" in these literals stands for one backslash. A stray word
// after --help does not turn the answer into an error. With two -C options the first one being
// valid does not excuse the second.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandLineOptions,
    ::testing::Values(
        OptionCase{"LongHelp", {"--help"}, 0, helpStart, helpEnd, ""},
        OptionCase{"ShortHelp", {"-h"}, 0, helpStart, helpEnd, ""},
        OptionCase{"HelpWithLaterStrayWord", {"--help", "NODELIST.BBS"}, 0, helpStart, helpEnd, ""},
        OptionCase{"Version", {"--version"}, 0, versionStart, versionEnd, ""},
        usageError("UnknownLongOption", {"--bogus"}, "unknown argument '--bogus'"),
        usageError("UnknownShortOption", {"-v"}, "unknown argument '-v'"),
        usageError("StrayWord", {"NODELIST.BBS"}, "unknown argument 'NODELIST.BBS'"),
        usageError("EmptyWord", {""}, "unknown argument ''"),
        usageError("WordWithControls", {"x\033]0;y\a"}, "unknown argument 'x\\033]0;y\\007'"),
        usageError("WordAfterEndOfOptions", {"--", "x"}, "unknown argument 'x'"),
        usageError("DirectoryWithoutFolder", {"-C"}, "option '-C' needs a folder"),
        OptionCase{"MissingFolder",
                   {"-C", "no-such-folder"},
                   2,
                   "",
                   "",
                   "talmerix: no-such-folder: No such file or directory\n"},
        OptionCase{"MissingFolderWithControls",
                   {"-C", "no\033[2Jsuch\n"},
                   2,
                   "",
                   "",
                   "talmerix: no\\033[2Jsuch\\n: No such file or directory\n"},
        OptionCase{"FileInPlaceOfFolder",
                   {"--directory=NODELIST.BBS"},
                   2,
                   "",
                   "",
                   "talmerix: NODELIST.BBS: Not a directory\n"},
        OptionCase{"SecondFolderMissing",
                   {"-C", ".", "-C", "gone"},
                   2,
                   "",
                   "",
                   "talmerix: gone: No such file or directory\n"}),
    CaseName());

// How a case names the nodelist's folder, seen from the folder the program starts in.
struct DirectoryCase {
    std::string name;
    // True passes the full path of the board folder, false the bare word "board", which has a
    // meaning only from the start folder.
    bool absolute;
    Words before;  // the words before the folder; empty: the folder is joined to "joinedTo"
    // Used only when "before" is empty. "--directory=" gives the single word "--directory=board",
    // and "-C" gives "-C" directly followed by the full path.
    std::string joinedTo;

    // Printed by its name: the default prints the object's bytes, heap addresses included.
    friend void PrintTo(const DirectoryCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class DirectoryOption : public ::testing::TestWithParam<DirectoryCase> {};

// The nodelist lies one level below the start folder, so the run can succeed only by following the
// option.
TEST_P(DirectoryOption, RunsInTheNamedFolderAndLeavesTheStartFolderAlone) {
    const DirectoryCase& directoryCase = GetParam();
    TempFolder start("talmerix-start");
    const std::filesystem::path board = start / "board";
    std::filesystem::create_directory(board);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program starts.
    std::ofstream(board / nodelistName, std::ios::binary) << sampleNodelist();
    const std::string named = directoryCase.absolute ? board.string() : "board";
    ProgramRequest request = talmerixRequest(start.path());
    request.arguments = directoryCase.before;
    if (directoryCase.before.empty()) {
        request.arguments.push_back(directoryCase.joinedTo + named);
    } else {
        // The last case becomes "-C . -C board": going to "." changes nothing, so "board" must
        // still be found.
        request.arguments.push_back(named);
    }

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 0);
    expectClosingMessages(result.output);
    // entryNames does not descend, so this fails as soon as anything is written beside the board
    // folder instead of inside it.
    EXPECT_EQ(entryNames(start), Words{"board"});
    std::ifstream listing(board / listingName, std::ios::binary);
    // A listing that is missing cannot be opened, reads as empty and fails here too.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(listing), {}), sampleListing());
    EXPECT_FALSE(std::filesystem::exists(board / stagingName));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DirectoryOption,
    ::testing::Values(DirectoryCase{"ShortAbsolute", true, {"-C"}, ""},
                      DirectoryCase{"ShortRelative", false, {"-C"}, ""},
                      DirectoryCase{"ShortJoined", true, {}, "-C"},
                      DirectoryCase{"LongWithEquals", false, {}, "--directory="},
                      DirectoryCase{"LongApart", true, {"--directory"}, ""},
                      DirectoryCase{"RelativeAfterCurrentFolder", false, {"-C", ".", "-C"}, ""}),
    CaseName());

// As the standard tools do: an answer that cannot be written is reported and fails.
TEST(AnswerOptions, ReportAWriteErrorAndExitWithOne) {
    for (const char* option : {"--help", "--version"}) {
        // Adds the option to each failure message, as both rounds share the same checks.
        SCOPED_TRACE(option);
        TempFolder folder("talmerix-full");
        ProgramRequest request;
        request.program = "/bin/sh";
        // The words after the script become $0 and $1, here the program's path and the option. The
        // shell opens /dev/full as standard output, and exec then puts the program in the shell's
        // place, so the status and the messages are the program's own. Writes to /dev/full fail
        // with ENOSPC, whose text ends the expected message.
        request.arguments = {"-c", R"(exec "$0" "$1" >/dev/full)", TALMERIX_BINARY, option};
        request.folder = folder.path();
        request.captureErrorOutput = true;

        const ProgramResult result = runProgram(request);

        ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errorOutput, "talmerix: write error: No space left on device\n");
    }
}

}  // namespace
}  // namespace talmerix

/*
 * Runs the Windows program under wine and checks its exit status, its output and the files it
 * leaves. The first suite also runs a Linux program over a twin folder and compares the two; the
 * second compares standard error with a whole expected line; two single tests check the listing
 * against the sample, one of them in a folder with a non-ASCII name. Each test first asks for the
 * wine setting and skips without it, then arranges its own temporary folders, so the cases share
 * no files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "WineRun.h"
#include "console/ConsoleTranscript.h"
#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

// The spaces at both ends belong to the match: the position right after it is the first character
// of the address.
constexpr std::string_view addressLead = " at address ";
constexpr std::size_t overLongRecordBytes = 40000;
constexpr std::string_view missingInterpreter = "MISSING.EXE";

// One run of each build over the same folder, and what both must leave.
struct WindowsRunCase {
    std::string name;
    std::function<void(const TempFolder&)> arrange;
    bool missingComspec = false;  // ComSpec names a program that does not exist
    int exitStatus = 0;
    // A view, so the text must outlive the case; string literals do.
    std::string_view reportedMessage;  // empty: the run ends with the closing messages
    // Compared element by element, so these must stand in the order in which entryNames gives
    // them.
    std::vector<std::string> namesAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would print the raw bytes.
void PrintTo(const WindowsRunCase& runCase, std::ostream* out) {
    *out << runCase.name;
}

// Gives nothing for a missing entry or a folder, so two runs without a listing compare as equal
// without a read. A symbolic link counts as nothing too, since lstat does not follow it.
std::optional<std::string> regularFileContent(const TempFolder& folder, const char* name) {
    struct stat status {};
    if (lstat((folder / name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return folder.readFile(name);
}

// The report's address tells where each build's code was loaded, so it differs.
std::string withoutAddress(std::string output) {
    // The last match is taken, so the same words earlier in the output stay as they are. Output
    // without an address comes back unchanged.
    const std::size_t lead = output.rfind(addressLead);
    if (lead != std::string::npos) {
        // Nine characters are four, a colon and four: " at address 12AB:0034" becomes " at address
        // XXXX:XXXX", and the text behind it keeps its place.
        output.replace(lead + addressLead.size(), 9, "XXXX:XXXX");
    }
    return output;
}

void sample(const TempFolder& folder) {
    folder.writeFile(nodelistName, sampleNodelist());
}

class WindowsRun : public ::testing::TestWithParam<WindowsRunCase> {};

TEST_P(WindowsRun, EndsAsTheLinuxBuildDoes) {
    const std::optional<WineSetting> wine = wineSetting();
    if (!wine) {
        // The skip returns from the test body, so the setting is dereferenced below only when it
        // holds a value.
        GTEST_SKIP() << "no Windows program handed over; make test-windows runs this";
    }
    const WindowsRunCase& runCase = GetParam();
    TempFolder windowsFolder("talmerix-wine");
    // The builds need a folder each: a run changes its folder, and the second would otherwise
    // start from what the first one left.
    TempFolder linuxFolder("talmerix-wine-reference");
    runCase.arrange(windowsFolder);
    runCase.arrange(linuxFolder);
    ProgramRequest linuxRequest = talmerixRequest(linuxFolder.path());
    std::string interpreter;
    if (runCase.missingComspec) {
        // Each build gets a path inside its own folder, where no case creates that file. The
        // Windows path goes in through the request, the Linux one straight into the environment.
        interpreter = windowsPathOf(windowsFolder / std::string(missingInterpreter));
        linuxRequest.environment = {"COMSPEC=" +
                                    (linuxFolder / std::string(missingInterpreter)).string()};
    }

    const ProgramResult windows =
        runProgram(windowsRequest(*wine, windowsFolder.path(), interpreter));
    const ProgramResult linux = runProgram(linuxRequest);

    // Fatal, because the exit status and output checked below only count once the program has
    // ended by itself.
    ASSERT_TRUE(windows.exited);
    EXPECT_EQ(windows.exitStatus, runCase.exitStatus);
    EXPECT_EQ(linux.exitStatus, runCase.exitStatus);
    if (runCase.reportedMessage.empty()) {
        expectClosingMessages(windows.output);
    } else {
        expectFatalReport(windows.output, runCase.reportedMessage);
    }
    EXPECT_EQ(withoutAddress(windows.output), withoutAddress(linux.output))
        << "the redirected transcript differs";
    EXPECT_EQ(entryNames(windowsFolder), runCase.namesAfter);
    EXPECT_EQ(entryNames(linuxFolder), runCase.namesAfter);
    // Where the listing is a folder or was never made, both sides are empty and match.
    EXPECT_EQ(regularFileContent(windowsFolder, listingName),
              regularFileContent(linuxFolder, listingName));
}

INSTANTIATE_TEST_SUITE_P(
    UnderWine, WindowsRun,
    ::testing::Values(
        WindowsRunCase{"Sample", sample, false, 0, "", {nodelistName, listingName}},
        WindowsRunCase{
            "NodelistMissing", [](const TempFolder&) {}, false, 53, "File not found", {}},
        WindowsRunCase{"ListingIsFolder",
                       [](const TempFolder& folder) {
                           sample(folder);
                           // A folder already holds the listing's name, so the run must end with
                           // status 75, and the staging copy is expected to stay beside the
                           // nodelist.
                           std::filesystem::create_directory(folder / listingName);
                       },
                       false,
                       75,
                       "Path/File access error",
                       {nodelistName, stagingName, listingName}},
        WindowsRunCase{"OverLongRecord",
                       [](const TempFolder& folder) {
                           // One record of 40000 bytes with no line end. The run must fail with
                           // status 5 and still leave a listing, whose content has to be the same
                           // from both builds.
                           folder.writeFile(nodelistName, std::string(overLongRecordBytes, 'A'));
                       },
                       false,
                       5,
                       "Illegal function call",
                       {nodelistName, listingName}},
        WindowsRunCase{"ComspecNamesMissingProgram",
                       sample,
                       true,
                       5,
                       "Illegal function call",
                       {nodelistName}}),
    CaseName());

// Stands in an expected line for the Windows path of the case's folder.
constexpr std::string_view folderMark = "{folder}";

struct WindowsFailureLineCase {
    const char* name;
    std::function<void(const TempFolder&)> arrange;
    // What ComSpec holds for the run, from the Windows path of the folder; empty: as wine has it.
    std::function<std::string(const std::string&)> comspec;
    int exitStatus;
    // Looked for in the program's output, while the line below is matched against standard error.
    std::string_view reportedMessage;
    std::string line;  // the whole of standard error
};

void PrintTo(const WindowsFailureLineCase& lineCase, std::ostream* out) {
    *out << lineCase.name;
}

class WindowsFailureLine : public ::testing::TestWithParam<WindowsFailureLineCase> {};

// The program started by a batch file that sets ComSpec first: on a command line of its own,
// wine would pass the quotes of a quoted value on with backslashes.
ProgramRequest withComspec(const WineSetting& wine, const TempFolder& folder,
                           const std::string& comspec) {
    // The value stands unquoted after the equals sign, so quotes within it become part of ComSpec.
    // A percent sign in it would be expanded by cmd. The last line is expanded only when reached,
    // after the program has ended, and so hands its status on.
    folder.writeFile("RUN.BAT", "@echo off\r\nset ComSpec=" + comspec + "\r\n" +
                                    windowsPathOf(wine.program) + "\r\nexit /b %errorlevel%\r\n");
    ProgramRequest request = windowsRequest(wine, folder.path());
    // Replaces only the arguments; the wine program, folder and environment from windowsRequest
    // stay.
    request.arguments = {"cmd", "/C", windowsPathOf(folder / "RUN.BAT")};
    return request;
}

// Whatever named the interpreter, a start that fails names the path tried and the system's
// reason (in wine's words here) on standard error; the report stays as it is.
TEST_P(WindowsFailureLine, NamesWhatFailed) {
    const std::optional<WineSetting> wine = wineSetting();
    if (!wine) {
        GTEST_SKIP() << "no Windows program handed over; make test-windows runs this";
    }
    const WindowsFailureLineCase& lineCase = GetParam();
    TempFolder folder("talmerix-wine");
    lineCase.arrange(folder);
    const std::string windowsFolder = windowsPathOf(folder.path());
    // A case that gives nullptr holds an empty function, which tests false, and so runs with the
    // ComSpec wine sets itself.
    ProgramRequest request = lineCase.comspec
                                 ? withComspec(*wine, folder, lineCase.comspec(windowsFolder))
                                 : windowsRequest(*wine, folder.path());
    request.captureErrorOutput = true;

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, lineCase.exitStatus);
    expectFatalReport(result.output, lineCase.reportedMessage);
    std::string line = lineCase.line;
    // Only the first mark is replaced, so a line may hold one at most. A line without it, as for
    // the bare name, is compared as written.
    if (const std::size_t at = line.find(folderMark); at != std::string::npos) {
        line.replace(at, folderMark.size(), windowsFolder);
    }
    // The whole text must match, so a stray message from wine or cmd fails the case as well.
    EXPECT_EQ(result.errorOutput, line);
}

INSTANTIATE_TEST_SUITE_P(
    UnderWine, WindowsFailureLine,
    ::testing::Values(
        WindowsFailureLineCase{"NodelistMissing", [](const TempFolder&) {}, nullptr, 53,
                               "File not found",
                               "talmerix: error 53: File not found: NODELIST.TMP (the staging "
                               "copy of NODELIST.BBS) in {folder}\n"},
        WindowsFailureLineCase{"ListingIsFolder",
                               [](const TempFolder& folder) {
                                   sample(folder);
                                   std::filesystem::create_directory(folder / listingName);
                               },
                               nullptr, 75, "Path/File access error",
                               "talmerix: error 75: Path/File access error: TALMERIX.BBS (the "
                               "listing) in {folder}: Access denied\n"},
        WindowsFailureLineCase{
            "ComspecMissingFullPath", sample,
            [](const std::string& folder) { return folder + "\\MISSING.EXE"; }, 5,
            "Illegal function call",
            "talmerix: error 5: Illegal function call: command interpreter {folder}\\MISSING.EXE "
            "(from COMSPEC): File not found\n"},
        WindowsFailureLineCase{
            "ComspecBareNameNotFound", sample,
            [](const std::string&) { return std::string("NOSUCH.EXE"); }, 5,
            "Illegal function call",
            "talmerix: error 5: Illegal function call: command interpreter NOSUCH.EXE (from "
            "COMSPEC): not found on PATH (a bare name is never looked for in the current "
            "folder)\n"},
        WindowsFailureLineCase{
            "ComspecNamesFolder",
            [](const TempFolder& folder) {
                sample(folder);
                // The path exists but is no program, which brings another reason from wine than a
                // missing file does: "Invalid handle" in place of "File not found".
                std::filesystem::create_directory(folder / "SHELL");
            },
            [](const std::string& folder) { return folder + "\\SHELL"; }, 5,
            "Illegal function call",
            "talmerix: error 5: Illegal function call: command interpreter {folder}\\SHELL (from "
            "COMSPEC): Invalid handle\n"},
        WindowsFailureLineCase{
            "ComspecQuoted", sample,
            [](const std::string&) { return std::string("\"C:\\windows\\system32\\cmd.exe\""); }, 5,
            "Illegal function call",
            "talmerix: error 5: Illegal function call: command interpreter "
            "\"C:\\windows\\system32\\cmd.exe\" (from COMSPEC): Invalid name\n"}),
    CaseName());

TEST(WindowsSample, ListingIsTheLinuxBuildsByteForByte) {
    const std::optional<WineSetting> wine = wineSetting();
    if (!wine) {
        GTEST_SKIP() << "no Windows program handed over; make test-windows runs this";
    }
    TempFolder folder("talmerix-wine");
    sample(folder);
    const ProgramResult result = runProgram(windowsRequest(*wine, folder.path()));
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 0);
    // Checked against the stored sample, so this holds without a run of the Linux program.
    EXPECT_EQ(folder.readFile(listingName), sampleListing());
    EXPECT_FALSE(folder.exists(stagingName));
    EXPECT_EQ(folder.readFile(nodelistName), sampleNodelist());
}

// A folder name outside ASCII reaches the system as typed, not through a code page.
TEST(WindowsDirectoryOption, EntersAFolderWhoseNameIsNotAscii) {
    const std::optional<WineSetting> wine = wineSetting();
    if (!wine) {
        GTEST_SKIP() << "no Windows program handed over; make test-windows runs this";
    }
    // The run starts in a different folder from the one holding the nodelist, so only the -C
    // option can lead it there.
    TempFolder start("talmerix-wine-start");
    TempFolder parent("talmerix-wine");
    // The escapes spell the name in UTF-8. A hex escape runs on over following hex digits, so the
    // letter after one must not be one of a to f.
    const std::filesystem::path board = parent / "Br\xc3\xa4tt \xe2\x94\x80 Nord";
    std::filesystem::create_directory(board);
    // The temporary stream is closed at the end of this statement, so the nodelist is complete
    // before the run.
    std::ofstream(board / nodelistName, std::ios::binary) << sampleNodelist();
    ProgramRequest request = windowsRequest(*wine, start.path());
    // wineEnvironment passes on no locale; this one makes the bytes of the name readable as UTF-8.
    request.environment.emplace_back("LANG=C.UTF-8");
    request.captureErrorOutput = true;
    // Appended behind the program's path, so the option goes to the program and not to wine.
    request.arguments.insert(request.arguments.end(), {"-C", windowsPathOf(board)});

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
    std::ifstream listing(board / listingName, std::ios::binary);
    // A listing that could not be opened reads as empty and fails here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(listing), {}), sampleListing());
    // Nothing may be left in the folder the run started from.
    EXPECT_EQ(entryNames(start), std::vector<std::string>{});
}

}  // namespace
}  // namespace talmerix

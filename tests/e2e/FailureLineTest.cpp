/*
 * Runs the whole program once for each arranged failure and compares everything on its standard
 * error with one expected line, while the fatal report on its output must still carry its message
 * and leave the folder's path out. A case pairs a function that prepares the folder and the
 * request with the results to expect. Temporary paths exist only while a test runs, so the
 * expected lines hold a mark that is filled in just before the comparison. Both the COMSPEC paths
 * and that filling use the canonical path, so a symbolic link on the way to the temporary folder
 * makes no difference.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "RunChecks.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

// Stands in the expected line for the full path of the case's temporary folder.
constexpr std::string_view folderMark = "{folder}";

// A nodelist of 1060 bytes gives a listing of 2021 through a 512-byte buffer: a limit past
// the third block lets every block through but the one that the close writes out.
constexpr rlim_t limitInLastBlock = 1900;

// The fields are filled by position in the list of cases, so their order matters. In each case
// exitStatus is also the number after "error" in line, and reportedMessage is the text that
// follows it.
struct FailureLineCase {
    const char* name;
    std::function<void(const TempFolder&, ProgramRequest&)> arrange;
    int exitStatus;
    std::string_view reportedMessage;
    std::string line;  // the whole of standard error
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct;
// otherwise a failing case is shown as raw bytes.
void PrintTo(const FailureLineCase& lineCase, std::ostream* out) {
    *out << lineCase.name;
}

// The sample, with COMSPEC set to the path made in the folder, given by its full path.
std::function<void(const TempFolder&, ProgramRequest&)> interpreter(
    std::function<std::string(const std::filesystem::path&)> path) {
    // The path function runs only when the case is arranged, because the folder does not exist yet
    // when the list of cases is built. It may also create what the path names.
    return [path = std::move(path)](const TempFolder& folder, ProgramRequest& request) {
        placeSample(folder, nodelistName);
        // Replaces the whole list, so COMSPEC is its only entry.
        request.environment = {"COMSPEC=" + path(std::filesystem::canonical(folder.path()))};
    };
}

std::string withFolder(std::string line, const std::string& folder) {
    // The search resumes behind the inserted path, so a path that itself held the mark could not
    // loop for ever. With "in {folder}: x" and "/tmp/a", the 8 characters at 3 are replaced and
    // the search goes on at 3 + 6 = 9, the colon.
    for (std::size_t at = line.find(folderMark); at != std::string::npos;
         at = line.find(folderMark, at + folder.size())) {
        line.replace(at, folderMark.size(), folder);
    }
    return line;
}

class FailureLine : public ::testing::TestWithParam<FailureLineCase> {};

// The report stays what it was; the line on standard error says which file or which
// interpreter failed, where, and why when the system said.
TEST_P(FailureLine, NamesWhatFailedBesideAnUnchangedReport) {
    const FailureLineCase& lineCase = GetParam();
    const TempFolder folder("talmerix-line");
    ProgramRequest request = talmerixRequest(folder.path());
    request.captureErrorOutput = true;
    // Comes after the defaults are set, so that a case can override them, the working folder
    // included.
    lineCase.arrange(folder, request);

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, lineCase.exitStatus);
    expectFatalReport(result.output, lineCase.reportedMessage);
    EXPECT_EQ(result.output.find(folder.path().string()), std::string::npos)
        << "the report names the folder";
    // Equality, not a search: a second line, or a message from the interpreter itself, fails the
    // case too.
    EXPECT_EQ(result.errorOutput,
              withFolder(lineCase.line, std::filesystem::canonical(folder.path()).string()));
}

// The lines for error 53 end with the folder; all others add the system's reason after a last
// colon.
INSTANTIATE_TEST_SUITE_P(
    Run, FailureLine,
    ::testing::Values(
        FailureLineCase{"MissingNodelist", [](const TempFolder&, ProgramRequest&) {}, 53,
                        "File not found",
                        "talmerix: error 53: File not found: NODELIST.TMP (the staging copy of "
                        "NODELIST.BBS) in {folder}\n"},
        FailureLineCase{"InterpreterMissing", interpreter([](const std::filesystem::path& folder) {
                            return (folder / "gone/cmd").string();
                        }),
                        5, "Illegal function call",
                        "talmerix: error 5: Illegal function call: command interpreter "
                        "{folder}/gone/cmd (from COMSPEC): No such file or directory\n"},
        FailureLineCase{
            "InterpreterBareNameNotFound",
            interpreter([](const std::filesystem::path&) { return "no-such-interpreter"; }), 5,
            "Illegal function call",
            "talmerix: error 5: Illegal function call: command interpreter "
            "no-such-interpreter (from COMSPEC): No such file or directory\n"},
        FailureLineCase{"InterpreterIsFolder", interpreter([](const std::filesystem::path& folder) {
                            // Executing a folder is refused with EACCES, hence "Permission denied"
                            // and not "Is a directory".
                            std::filesystem::create_directory(folder / "CMD");
                            return (folder / "CMD").string();
                        }),
                        5, "Illegal function call",
                        "talmerix: error 5: Illegal function call: command interpreter "
                        "{folder}/CMD (from COMSPEC): Permission denied\n"},
        FailureLineCase{"InterpreterWithoutRunBit",
                        interpreter([](const std::filesystem::path& folder) {
                            // The temporary stream closes at the end of this statement, so the
                            // script is complete before its mode is set.
                            std::ofstream(folder / "CMD") << "#!/bin/sh\n";
                            // With no run bit for anyone, even the superuser is refused.
                            chmod((folder / "CMD").c_str(), 0644);
                            return (folder / "CMD").string();
                        }),
                        5, "Illegal function call",
                        "talmerix: error 5: Illegal function call: command interpreter "
                        "{folder}/CMD (from COMSPEC): Permission denied\n"},
        FailureLineCase{"InterpreterNameWithControls",
                        interpreter([](const std::filesystem::path& folder) {
                            // No such file is made. The escape, bell and newline bytes must come
                            // out as visible \033, \007 and \n; a raw newline would break the
                            // report into two lines.
                            return (folder / "\033]0;x\a\n").string();
                        }),
                        5, "Illegal function call",
                        "talmerix: error 5: Illegal function call: command interpreter "
                        "{folder}/\\033]0;x\\007\\n (from COMSPEC): No such file or directory\n"},
        FailureLineCase{"StagingFileIsFolder",
                        [](const TempFolder& folder, ProgramRequest&) {
                            placeSample(folder, nodelistName);
                            // The interpreter copies into this folder, so the failure comes only
                            // when the program itself opens the name.
                            std::filesystem::create_directory(folder / stagingName);
                        },
                        75, "Path/File access error",
                        "talmerix: error 75: Path/File access error: NODELIST.TMP (the staging "
                        "copy of NODELIST.BBS) in {folder}: Is a directory\n"},
        FailureLineCase{"ListingIsFolder",
                        [](const TempFolder& folder, ProgramRequest&) {
                            placeSample(folder, nodelistName);
                            std::filesystem::create_directory(folder / listingName);
                        },
                        75, "Path/File access error",
                        "talmerix: error 75: Path/File access error: TALMERIX.BBS (the listing) "
                        "in {folder}: Is a directory\n"},
        FailureLineCase{"DiskFullAtTheClose",
                        [](const TempFolder& folder, ProgramRequest& request) {
                            placeSample(folder, nodelistName);
                            // Three blocks end at 3 * 512 = 1536, below 1900. The remaining 2021 -
                            // 1536 = 485 bytes cross the limit after 364. The staging copy's 1060
                            // bytes fit.
                            request.fileSizeLimit = limitInLastBlock;
                        },
                        61, "Disk full",
                        "talmerix: error 61: Disk full: TALMERIX.BBS (the listing) in {folder}: "
                        "File too large\n"},
        FailureLineCase{"ListingOnAFullDevice",
                        [](const TempFolder& folder, ProgramRequest&) {
                            placeSample(folder, nodelistName);
                            // Error 61 as in the case before, but with ENOSPC in place of EFBIG:
                            // the reason has to follow the failed call, not the error number.
                            std::filesystem::create_symlink("/dev/full", folder / listingName);
                        },
                        61, "Disk full",
                        "talmerix: error 61: Disk full: TALMERIX.BBS (the listing) in {folder}: "
                        "No space left on device\n"},
        FailureLineCase{"FolderNameWithControls",
                        [](const TempFolder& folder, ProgramRequest& request) {
                            const std::filesystem::path inside = folder / "board\033[2J\tone";
                            std::filesystem::create_directory(inside);
                            // The program runs one level below the test's folder, where there is
                            // no nodelist. The mark still stands for the outer folder, so the
                            // expected line spells out the inner name with its control bytes
                            // escaped.
                            request.folder = inside;
                        },
                        53, "File not found",
                        "talmerix: error 53: File not found: NODELIST.TMP (the staging copy of "
                        "NODELIST.BBS) in {folder}/board\\033[2J\\tone\n"}),
    CaseName());

}  // namespace
}  // namespace talmerix

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

constexpr const char* straceProgram = "/usr/bin/strace";

// One call of the whole run, the programs started by it included, told apart by the calls
// named and the path they touch, fails once in a way the programs get over: EINTR, or a copy
// that stops short of the end.
struct HarmlessFaultCase {
    const char* name;
    std::string calls;  // strace names, comma-separated
    std::string fault;  // strace's error= or retval=
    std::string path;   // as the programs pass it
    bool withComspec;   // false: the interpreter is looked up beside the program
};
void PrintTo(const HarmlessFaultCase& c, std::ostream* out) {
    *out << c.name;
}

class HarmlessFault : public ::testing::TestWithParam<HarmlessFaultCase> {};

TEST_P(HarmlessFault, RunEndsAsWithoutIt) {
    const HarmlessFaultCase& c = GetParam();
    if (!std::filesystem::exists(straceProgram)) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (builtWithSanitizers) {
        GTEST_SKIP() << "the leak checker traces the process itself at its end";
    }
    TempFolder folder("talmerix-e2e");
    TempFolder traceFolder("talmerix-trace");
    placeSample(folder, nodelistName);
    ProgramRequest request = talmerixRequest(folder.path());
    if (!c.withComspec) {
        request.environment.clear();
    }
    request.arguments = {"-f",
                         "-o",
                         (traceFolder / "trace").string(),
                         "-e",
                         "inject=" + c.calls + ":" + c.fault + ":when=1",
                         "-P",
                         c.path,
                         "--",
                         request.program.string()};
    request.program = straceProgram;

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{nodelistName, listingName}));
    EXPECT_EQ(folder.readFile(listingName), sampleListing());
    EXPECT_NE(traceFolder.readFile("trace").find("(INJECTED)"), std::string::npos)
        << "no such call was made";
}

constexpr const char* interrupted = "error=EINTR";

INSTANTIATE_TEST_SUITE_P(
    Cases, HarmlessFault,
    ::testing::Values(
        HarmlessFaultCase{"InterpreterLookupStat", "newfstatat,stat,statx", interrupted,
                          TALMERIX_CMD_BINARY, false},
        HarmlessFaultCase{"InterpreterLookupAccess", "access,faccessat,faccessat2", interrupted,
                          TALMERIX_CMD_BINARY, false},
        // Both the run's own removal before the copy and the delete's are interrupted.
        HarmlessFaultCase{"StagingFileRemoval", "unlink,unlinkat", interrupted, stagingName, true},
        HarmlessFaultCase{"CopySourceStat", "newfstatat,fstat,statx", interrupted, nodelistName,
                          true},
        HarmlessFaultCase{"CopyStoppingShort", "copy_file_range", "retval=0", nodelistName, true}),
    CaseName());

}  // namespace
}  // namespace talmerix

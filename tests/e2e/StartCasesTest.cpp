#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "RunChecks.h"
#include "WholeRun.h"
#include "errors/MessageTable.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;

struct ClosedStreamsCase {
    const char* name;
    std::vector<int> closed;
};

void PrintTo(const ClosedStreamsCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosedStandardStreams : public ::testing::TestWithParam<ClosedStreamsCase> {};

// A closed standard descriptor must not be taken by the staging file or the listing, or the
// transcript would land in the listing.
TEST_P(ClosedStandardStreams, NeverReachTheListing) {
    TempFolder folder("talmerix-e2e");
    placeSample(folder, nodelistName);
    ProgramRequest request = talmerixRequest(folder.path());
    request.closedDescriptors = GetParam().closed;
    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
    EXPECT_TRUE(folder.readFile(listingName) == sampleListing())
        << "the listing is not the sample's";
    const bool outputOpen =
        std::find(request.closedDescriptors.begin(), request.closedDescriptors.end(), 1) ==
        request.closedDescriptors.end();
    if (outputOpen) {
        expectClosingMessages(result.output);
    } else {
        EXPECT_EQ(result.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Start, ClosedStandardStreams,
                         ::testing::Values(ClosedStreamsCase{"Input", {0}},
                                           ClosedStreamsCase{"Output", {1}},
                                           ClosedStreamsCase{"InputAndOutput", {0, 1}},
                                           ClosedStreamsCase{"All", {0, 1, 2}}),
                         CaseName());

// With standard input and output closed and room for one descriptor, the null device fills
// the first and cannot be opened for the second: the run cannot start, and standard error,
// still open, says why.
TEST(ClosedStandardStream, WithoutANullDeviceForItEndsWithALine) {
    if (builtWithSanitizers) {
        GTEST_SKIP() << "the sanitizer runtime needs free descriptors";
    }
    TempFolder folder("talmerix-e2e");
    placeSample(folder, nodelistName);
    ProgramRequest request = talmerixRequest(folder.path());
    request.closedDescriptors = {0, 1};
    request.openFileLimit = 1;
    request.captureErrorOutput = true;

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.errorOutput,
              "talmerix: /dev/null: Too many open files (for a closed standard stream)\n");
    EXPECT_EQ(entryNames(folder), (Names{nodelistName}));
}

// A sweep of address-space limits, from one at which the system's own start-up code cannot
// run up to one at which the whole run succeeds. Every limit at which the program starts
// must end in an exit with a report of its own, never by a signal: too little memory at the
// start is "Out of memory" with status 255, later shortages are run-time errors.
class AddressSpaceSweep : public ::testing::Test {
protected:
    static constexpr rlim_t coarseStep = 64 * 1024;
    static constexpr rlim_t fineStep = 4 * 1024;
    static constexpr rlim_t lowestLimit = 256 * 1024;
    static constexpr rlim_t highestLimit = 64 * 1024 * 1024;
    static constexpr int loaderFailureStatus = 127;
    static constexpr int systemFailureStatus = 255;

    ProgramResult runAt(rlim_t limit) {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            std::filesystem::remove_all(entry.path());
        }
        placeSample(folder_, nodelistName);
        ProgramRequest request = talmerixRequest(folder_.path());
        request.addressSpaceLimit = limit;
        request.captureErrorOutput = true;
        return runProgram(request);
    }

    // What fails before the program's own code runs: the kernel or the C library cannot set
    // up the image (a segmentation fault), or the dynamic loader cannot map a library.
    static bool startedAtAll(const ProgramResult& result) {
        if (!result.output.empty()) {
            return true;
        }
        if (result.exited) {
            return result.exitStatus != loaderFailureStatus;
        }
        return result.endingSignal != SIGSEGV;
    }

    // Checks one run of a program that started; true when it was the complete run.
    bool expectOwnEnd(rlim_t limit, const ProgramResult& result) {
        const std::string at = "at a limit of " + std::to_string(limit) + " bytes";
        EXPECT_TRUE(result.exited) << "ended by signal " << result.endingSignal << " " << at;
        if (!result.exited) {
            return false;
        }
        if (result.exitStatus == 0) {
            expectClosingMessages(result.output);
            EXPECT_TRUE(folder_.readFile(listingName) == sampleListing()) << at;
            EXPECT_EQ(result.errorOutput, "") << at;
            return true;
        }
        if (result.exitStatus == systemFailureStatus) {
            EXPECT_TRUE(result.output.ends_with("\r\nOut of memory\r\n"))
                << at << ": " << result.output;
            EXPECT_EQ(result.errorOutput, "talmerix: Out of memory\n") << at;
        } else {
            expectFatalReport(result.output, messageText(result.exitStatus));
            expectFailureLineOf(result.errorOutput, result.exitStatus,
                                messageText(result.exitStatus));
        }
        return false;
    }

    TempFolder folder_{"talmerix-memory"};
};

TEST_F(AddressSpaceSweep, EveryLimitEndsInAnExitWithItsReport) {
    if (builtWithSanitizers) {
        GTEST_SKIP() << "the sanitizer runtimes reserve more address space than any limit here";
    }
    rlim_t limit = lowestLimit;
    while (limit < highestLimit && !startedAtAll(runAt(limit))) {
        limit += coarseStep;
    }
    ASSERT_LT(limit, highestLimit) << "the program never started";
    ASSERT_GT(limit, lowestLimit) << "the sweep does not begin below the start-up's needs";

    bool startedBefore = false;
    bool completed = false;
    for (limit -= coarseStep; limit < highestLimit && !completed; limit += fineStep) {
        const ProgramResult result = runAt(limit);
        if (!startedAtAll(result)) {
            ASSERT_FALSE(startedBefore) << "no start at " << limit << " bytes after one below";
            continue;
        }
        startedBefore = true;
        completed = expectOwnEnd(limit, result);
    }
    EXPECT_TRUE(completed) << "no limit let the run complete";
}

}  // namespace
}  // namespace talmerix

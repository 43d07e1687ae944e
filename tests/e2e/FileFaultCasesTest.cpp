#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "RunChecks.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;

// The limit also holds for the interpreter's staging copy, and a smaller one would cut that
// copy short. The sample nodelist has 1060 bytes and gives a listing of 2021, so a limit
// between the two lets the copy through and stops the listing: 1200 cuts the third 512-byte
// block short, 1536 takes three whole blocks and refuses the fourth outright.
constexpr rlim_t limitInsideBlock = 1200;
constexpr rlim_t limitAtBlockEnd = 1536;
// Standard input, output and error take descriptors 0 to 2, the folder's lock 3 and the
// staging file 4, so the listing finds none free. The interpreter cannot copy with so few, so it is
// started through a script that raises its own limit again first.
constexpr rlim_t descriptorsForStagingFileOnly = 5;

void sample(const TempFolder& folder) {
    placeSample(folder, nodelistName);
}

// A socket bound under the name, left behind as a server that has gone leaves it.
void placeSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(server);
}

std::function<void(const TempFolder&, ProgramRequest&)> fileSizeLimit(rlim_t bytes) {
    return [bytes](const TempFolder& folder, ProgramRequest& request) {
        sample(folder);
        request.fileSizeLimit = bytes;
    };
}

INSTANTIATE_TEST_SUITE_P(
    FileFault, WholeRun,
    ::testing::Values(
        // The open succeeds and the first write of a block fails with ENOSPC.
        WholeRunCase{"ListingLinkedToFullDevice",
                     [](const TempFolder& folder, ProgramRequest&) {
                         sample(folder);
                         std::filesystem::create_symlink("/dev/full", folder / listingName);
                     },
                     61, "Disk full", Names{nodelistName, stagingName, listingName},
                     ListingAfter::asArranged},
        WholeRunCase{"FileSizeLimitInsideBlock", fileSizeLimit(limitInsideBlock), 61, "Disk full",
                     Names{nodelistName, stagingName, listingName}, ListingAfter::firstBytes,
                     limitInsideBlock},
        WholeRunCase{"FileSizeLimitAtBlockEnd", fileSizeLimit(limitAtBlockEnd), 61, "Disk full",
                     Names{nodelistName, stagingName, listingName}, ListingAfter::firstBytes,
                     limitAtBlockEnd},
        WholeRunCase{"ListingIsFolder",
                     [](const TempFolder& folder, ProgramRequest&) {
                         sample(folder);
                         std::filesystem::create_directory(folder / listingName);
                     },
                     75, "Path/File access error", Names{nodelistName, stagingName, listingName},
                     ListingAfter::asArranged},
        // The open for writing does not wait for a reader; what no reader ever takes is
        // refused before a byte is written, as a folder is.
        WholeRunCase{"ListingIsFifo",
                     [](const TempFolder& folder, ProgramRequest&) {
                         sample(folder);
                         mkfifo((folder / listingName).c_str(), 0600);
                     },
                     75, "Path/File access error", Names{nodelistName, stagingName, listingName},
                     ListingAfter::asArranged},
        WholeRunCase{"ListingIsSocket",
                     [](const TempFolder& folder, ProgramRequest&) {
                         sample(folder);
                         placeSocket(folder / listingName);
                     },
                     75, "Path/File access error", Names{nodelistName, stagingName, listingName},
                     ListingAfter::asArranged},
        WholeRunCase{"ListingLinkedToNullDevice",
                     [](const TempFolder& folder, ProgramRequest&) {
                         sample(folder);
                         std::filesystem::create_symlink("/dev/null", folder / listingName);
                     },
                     0, "", Names{nodelistName, listingName}, ListingAfter::asArranged},
        // The interpreter copies into a folder of the destination's name.
        WholeRunCase{"StagingFileIsFolder",
                     [](const TempFolder& folder, ProgramRequest&) {
                         sample(folder);
                         std::filesystem::create_directory(folder / stagingName);
                     },
                     75, "Path/File access error", Names{nodelistName, stagingName},
                     ListingAfter::absent},
        WholeRunCase{
            "NoFreeDescriptorForListing",
            [](const TempFolder& folder, ProgramRequest& request) {
                if (builtWithSanitizers) {
                    GTEST_SKIP() << "the sanitizer runtime needs free descriptors";
                }
                sample(folder);
                folder.writeFile("INTERP", std::string("#!/bin/bash\nulimit -n 64 && exec ") +
                                               TALMERIX_CMD_BINARY + " \"$@\"\n");
                std::filesystem::permissions(folder / "INTERP", std::filesystem::perms::owner_all);
                request.environment = {"COMSPEC=" + (folder / "INTERP").string()};
                request.openFileLimit = descriptorsForStagingFileOnly;
            },
            67, "Too many files", Names{"INTERP", nodelistName, stagingName},
            ListingAfter::absent}),
    CaseName());

// The cut of an existing, longer listing to length 0 fails, or reports success and changes
// nothing: the run is a write failure with its report, never a listing said to be created.
struct UncutCase {
    const char* name;
    const char* fault;  // strace's error= or retval=
};
void PrintTo(const UncutCase& c, std::ostream* out) {
    *out << c.name;
}

class UncutListing : public ::testing::TestWithParam<UncutCase> {};

TEST_P(UncutListing, IsAWriteFailure) {
    constexpr const char* strace = "/usr/bin/strace";
    if (!std::filesystem::exists(strace)) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (builtWithSanitizers) {
        GTEST_SKIP() << "the leak checker traces the process itself at its end";
    }
    TempFolder folder("talmerix-e2e");
    TempFolder traceFolder("talmerix-trace");
    sample(folder);
    placeOldListing(folder);
    ProgramRequest request = talmerixRequest(folder.path());
    request.arguments = {"-o", (traceFolder / "trace").string(),
                         "-e", std::string("inject=ftruncate:") + GetParam().fault + ":when=1",
                         "--", request.program.string()};
    request.program = strace;

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    ASSERT_NE(traceFolder.readFile("trace").find("(INJECTED)"), std::string::npos)
        << "no cut was made";
    EXPECT_EQ(result.exitStatus, 75);
    expectFatalReport(result.output, "Path/File access error");
    EXPECT_FALSE(folder.readFile(listingName).starts_with(sampleListing()));
}

INSTANTIATE_TEST_SUITE_P(Faults, UncutListing,
                         ::testing::Values(UncutCase{"Invalid", "error=EINVAL"},
                                           UncutCase{"BadDescriptor", "error=EBADF"},
                                           UncutCase{"SuccessThatCutsNothing", "retval=0"}),
                         CaseName());

}  // namespace
}  // namespace talmerix

/*
 * Runs the built program in temporary folders and checks how it writes its listing: in what
 * portions, and with what file mode. The first group of cases starts the program under strace,
 * picks the listing's writes out of the log and compares their sizes with the finished listing's
 * length; where strace is absent or leaves no log, the case is skipped. The second group sets
 * modes and a umask before the run and reads the listing's mode afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "WholeRun.h"
#include "conversion/ListingWriter.h"
#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

constexpr const char* traceLog = "writes.log";

// The program run under the tracer, which logs each write with the file behind its descriptor.
ProgramRequest tracedRequest(const std::filesystem::path& strace, const TempFolder& folder,
                             const std::filesystem::path& program) {
    // The request is built for the program itself and then turned round: the tracer becomes what
    // is started, and the program's path goes last, after the tracer's options, as the command to
    // trace.
    ProgramRequest request = talmerixRequest(folder.path());
    request.program = strace;
    // -y adds the path to each descriptor, which the log parser needs to find the listing; -s 0
    // leaves the written bytes out, so no data can be mistaken for the call's own text.
    request.arguments = {"-qq",           "-y", "-s",          "0",  "-e",
                         "trace=write",   "-e", "signal=none", "-o", (folder / traceLog).string(),
                         program.string()};
    // LeakSanitizer cannot run under a tracer.
    request.environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    return request;
}

// The sizes asked for by the writes to the listing, each checked to have been written whole.
std::vector<std::size_t> listingWriteSizes(const std::string& log) {
    // The slash and the closing ">," make the whole file name match, so writes to other files or
    // the terminal are passed over.
    const std::string listingFile = std::string("/") + listingName + ">,";
    std::vector<std::size_t> sizes;
    std::stringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(listingFile) == std::string::npos) {
            continue;
        }
        const std::size_t result = line.rfind(") = ");
        // In a line ending "4096) = 4096", the last space before the bracket stands in front of
        // the size asked for, and the result starts four characters after the bracket. A failed or
        // partial write shows a different result and fails the check.
        const std::size_t asked = line.rfind(' ', result);
        std::size_t size = 0;
        std::from_chars(line.data() + asked + 1, line.data() + result, size);
        EXPECT_EQ(line.substr(result + 4), std::to_string(size)) << line;
        sizes.push_back(size);
    }
    return sizes;
}

struct ListingWritesCase {
    const char* name;
    std::size_t sampleCopies;
    bool oldListing;
};

void PrintTo(const ListingWritesCase& writesCase, std::ostream* out) {
    *out << writesCase.name;
}

class ListingWrites : public testing::TestWithParam<ListingWritesCase> {};

TEST_P(ListingWrites, AreWholeBuffersAndOneShorterAtClose) {
    const std::filesystem::path strace = tracer();
    if (strace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempFolder folder("talmerix-e2e");
    std::string nodelist;
    for (std::size_t copy = 0; copy < GetParam().sampleCopies; ++copy) {
        nodelist += sampleNodelist();
    }
    folder.writeFile(nodelistName, nodelist);
    if (GetParam().oldListing) {
        placeOldListing(folder);
    }
    const ProgramResult result = runProgram(tracedRequest(strace, folder, TALMERIX_BINARY));
    // This comes before the check of the exit status, as a tracer that cannot work here would
    // otherwise count as a failed run.
    const std::string log = folder.exists(traceLog) ? folder.readFile(traceLog) : "";
    if (log.empty()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    ASSERT_TRUE(result.exited && result.exitStatus == 0) << result.output;

    const std::size_t listingSize = folder.readFile(listingName).size();
    const std::vector<std::size_t> sizes = listingWriteSizes(log);
    const std::size_t bufferSize = ListingWriter::bufferSize;
    // Division rounded up: a listing of two and a half buffers needs three writes, and one of
    // exactly two buffers needs two, with no empty write at the end.
    ASSERT_EQ(sizes.size(), (listingSize + bufferSize - 1) / bufferSize);
    for (std::size_t index = 0; index + 1 < sizes.size(); ++index) {
        EXPECT_EQ(sizes[index], bufferSize) << "write " << index;
    }
    EXPECT_EQ(sizes.back(), listingSize - (sizes.size() - 1) * bufferSize);
}

INSTANTIATE_TEST_SUITE_P(Runs, ListingWrites,
                         testing::Values(ListingWritesCase{"Sample", 1, false},
                                         ListingWritesCase{"SampleOverOldListing", 1, true},
                                         ListingWritesCase{"ManyRegions", 60, false}),
                         CaseName());

// A listing the run makes is readable by no one the nodelist keeps out, through the umask as
// any new file; an existing listing keeps its rights, so a sysop who publishes it sets them
// once.
struct ListingModeCase {
    const char* name;
    mode_t nodelistMode;
    // With no value, there is no listing before the run.
    std::optional<mode_t> existingListingMode;
    mode_t mask;
    mode_t listingMode;
};
void PrintTo(const ListingModeCase& c, std::ostream* out) {
    *out << c.name;
}

class ListingMode : public ::testing::TestWithParam<ListingModeCase> {};

TEST_P(ListingMode, FollowsTheNodelistOnlyWhenTheRunMakesIt) {
    const ListingModeCase& c = GetParam();
    TempFolder folder("talmerix-e2e");
    folder.writeFile(nodelistName, sampleNodelist());
    ASSERT_EQ(chmod((folder / nodelistName).c_str(), c.nodelistMode), 0);
    if (c.existingListingMode) {
        folder.writeFile(listingName, "old listing");
        ASSERT_EQ(chmod((folder / listingName).c_str(), *c.existingListingMode), 0);
    }
    // The child inherits the umask of the test process, so it is changed just for the run and put
    // back before any assertion can leave the test.
    const mode_t savedMask = umask(c.mask);
    const ProgramResult result = runProgram(talmerixRequest(folder.path()));
    umask(savedMask);
    ASSERT_EQ(result.exitStatus, 0);
    struct stat status {};
    ASSERT_EQ(stat((folder / listingName).c_str(), &status), 0);
    // The mask drops the file type bits from st_mode. A new listing's mode is not a plain copy:
    // 0444 under umask 0 is expected to give 0666, and 0644 under 027 gives 0640.
    EXPECT_EQ(status.st_mode & 07777, c.listingMode) << std::oct << (status.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ListingMode,
    ::testing::Values(ListingModeCase{"PrivateNodelist", 0600, std::nullopt, 022, 0600},
                      ListingModeCase{"GroupReadsNodelist", 0640, std::nullopt, 022, 0640},
                      ListingModeCase{"UmaskTakesMore", 0644, std::nullopt, 027, 0640},
                      ListingModeCase{"EveryoneReadsNodelist", 0444, std::nullopt, 0, 0666},
                      ListingModeCase{"ExistingListingKeepsItsMode", 0600, 0644, 022, 0644}),
    CaseName());

}  // namespace
}  // namespace talmerix

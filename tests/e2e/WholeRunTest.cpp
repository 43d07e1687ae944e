/*
 * Runs the whole program in a temporary folder and checks its exit, its output and the files it
 * leaves. One test spells out the sample run in detail; the parameterised one hands its case to
 * expectWholeRun, which arranges the folder, takes snapshots, runs the program and compares. The
 * snapshots have to fall between set-up and run: earlier they would miss the arranged files, later
 * they would only compare the outcome with itself.
 */
#include "WholeRun.h"

#include <sys/stat.h>

#include <optional>

#include "RunChecks.h"
#include "console/ConsoleTranscript.h"

namespace talmerix {

namespace {

constexpr std::size_t sampleListingLength = 2021;
// At 62 bytes a line this gives 6200 bytes, well over the 2021 of the sample listing, so a run
// that overwrote the old file without shortening it would leave a tail that the comparison
// catches.
constexpr std::size_t oldListingLines = 100;

std::optional<std::string> regularFileContent(const TempFolder& folder, const char* name) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link gives no content, just like a folder, a
    // FIFO or a missing name. Checking the type first also keeps the read from blocking on a FIFO.
    if (lstat((folder / name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return folder.readFile(name);
}

void expectListing(const TempFolder& folder, const WholeRunCase& runCase) {
    // Stays empty when no regular file has the name. An empty optional equals no string, so the
    // cases that compare contents then fail without a separate check.
    const std::optional<std::string> listing = regularFileContent(folder, listingName);
    switch (runCase.listing) {
        case ListingAfter::absent:
            // An empty optional would not do here, as it also fits a folder or a link under that
            // name.
            EXPECT_FALSE(folder.exists(listingName));
            break;
        case ListingAfter::complete:
            EXPECT_EQ(listing, sampleListing());
            break;
        case ListingAfter::oldListing:
            EXPECT_EQ(listing, oldListing());
            break;
        case ListingAfter::firstBytes:
            EXPECT_EQ(listing, sampleListing().substr(0, runCase.listingBytes));
            break;
        case ListingAfter::dateAndClosingLines:
            EXPECT_EQ(listing, dateLine() + std::string(closingLines));
            break;
        case ListingAfter::asArranged:
            EXPECT_FALSE(listing.has_value()) << "the listing's name now holds a regular file";
            break;
    }
}

}  // namespace

std::string oldListing() {
    std::string listing;
    for (std::size_t line = 0; line < oldListingLines; ++line) {
        listing += "An old listing line that the next run must not leave behind.\r\n";
    }
    return listing;
}

void placeSample(const TempFolder& folder, const char* name) {
    folder.writeFile(name, sampleNodelist());
}

void placeOldListing(const TempFolder& folder) {
    folder.writeFile(listingName, oldListing());
}

TEST(SampleRun, WritesTheListingAndTheTranscriptWithCrLf) {
    TempFolder folder("talmerix-e2e");
    placeSample(folder, nodelistName);
    const ProgramResult result = runProgram(talmerixRequest(folder.path()));

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 0);
    // The comparison is exact, so a leftover file fails the test too.
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{nodelistName, listingName}));
    EXPECT_EQ(folder.readFile(nodelistName), sampleNodelist());

    const std::string listing = folder.readFile(listingName);
    EXPECT_EQ(listing.size(), sampleListingLength);
    EXPECT_EQ(listing.substr(0, dateLine().size()), dateLine());
    for (const char* line : {
             "  \xB3 KORVANE NET: 210 \xB3\r\n",
             "   REGION: Western Coastal Plains\r\n",
             "NODE  BBS NAME                       PH. NUMBER      BAUD  LOCATION\r\n",
             " 3   Tidepool Terminal               (555) 555-0100  2400   Saltmere Bay WA\r\n",
             " 18  Copper Kettle Board             (555) 555-0128   300  Haystack Bend NE\r\n",
         }) {
        // The rows are searched for one by one, so a failure prints the row that is missing.
        EXPECT_NE(listing.find(line), std::string::npos) << line;
    }
    const std::string lastRow =
        " 47  Pinecone Data Station           (555) 555-0177  1200  Juniper Flats NV\r\n";
    EXPECT_TRUE(listing.ends_with(lastRow + std::string(closingLines)));

    const std::string& output = result.output;
    EXPECT_NE(output.find(std::string(transcriptText::progress) + "\r\n"), std::string::npos);
    expectClosingMessages(output);
    // The test for at > 0 comes first because a line feed at position 0 has no byte before it and
    // at - 1 would wrap round.
    for (std::size_t at = output.find('\n'); at != std::string::npos;
         at = output.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && output[at - 1] == '\r') << "bare line feed at " << at;
    }
}

void expectWholeRun(const WholeRunCase& runCase, const TempFolder& folder) {
    ProgramRequest request = talmerixRequest(folder.path());
    runCase.arrange(folder, request);
    // A skip inside arrange returns only from arrange, so it has to be noticed here before the
    // program is started.
    if (::testing::Test::IsSkipped()) {
        return;
    }
    // Empty if the set-up left no regular nodelist; the later comparison then requires that there
    // still is none.
    const std::optional<std::string> nodelistBefore = regularFileContent(folder, nodelistName);
    std::vector<std::optional<std::string>> untouchedBefore;
    for (const std::string& name : runCase.untouched) {
        untouchedBefore.push_back(regularFileContent(folder, name.c_str()));
    }
    // Set after arrange, so that it holds for every case whatever the set-up did to the request.
    request.captureErrorOutput = true;

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, runCase.exitStatus);
    if (runCase.reportedMessage.empty()) {
        expectClosingMessages(result.output);
        EXPECT_EQ(result.errorOutput, "");
    } else {
        expectFatalReport(result.output, runCase.reportedMessage);
        expectFailureLineOf(result.errorOutput, runCase.exitStatus, runCase.reportedMessage);
    }
    EXPECT_EQ(entryNames(folder), runCase.namesAfter);
    EXPECT_EQ(regularFileContent(folder, nodelistName), nodelistBefore) << "nodelist changed";
    // Whether a staging file may remain is settled by namesAfter; if one does, it must be a full
    // copy, not a part.
    const std::optional<std::string> staging = regularFileContent(folder, stagingName);
    if (staging && nodelistBefore) {
        EXPECT_EQ(*staging, *nodelistBefore) << "the staging file is no copy of the nodelist";
    }
    for (std::size_t index = 0; index < runCase.untouched.size(); ++index) {
        EXPECT_EQ(regularFileContent(folder, runCase.untouched[index].c_str()),
                  untouchedBefore[index])
            << runCase.untouched[index] << " changed";
    }
    expectListing(folder, runCase);
}

TEST_P(WholeRun, LeavesItsOutcome) {
    TempFolder folder("talmerix-e2e");
    expectWholeRun(GetParam(), folder);
}

}  // namespace talmerix

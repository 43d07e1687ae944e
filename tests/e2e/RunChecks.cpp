/*
 * Supplies the texts expected from a run on the sample nodelist, and checks on what a run printed.
 * The expected listing is the committed one with the date in its first line replaced by runDate(),
 * so it fits runs that leave TZ unset. The expect functions record failures through GoogleTest,
 * and a failed ASSERT in them leaves only that function, not the calling test.
 */
#include "RunChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "ProgramRun.h"
#include "console/ConsoleTranscript.h"

namespace talmerix {

namespace {

constexpr std::string_view reportLocation =
    " in line No line number in module TALMERIX at address ";
constexpr std::size_t addressLength = 9;  // XXXX:XXXX
constexpr std::size_t dateLength = 10;    // MM-DD-YYYY

bool isAddress(std::string_view text) {
    // The length is tested first, so text[4] exists. "1A2B:00F0" passes, while lower-case hex
    // digits do not.
    if (text.size() != addressLength || text[4] != ':') {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ':' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    });
}

std::string sourceFile(const char* path) {
    std::ifstream in(std::string(TALMERIX_SOURCE_DIR) + "/" + path, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The listing committed beside the sample nodelist, and where its first line ends.
const std::string& goldenListing() {
    static const std::string golden = [] {
        std::string listing = sourceFile("examples/TALMERIX.BBS");
        // Turns a missing or empty file into a clear error, and lets goldenDateLineEnd rely on
        // finding a line end.
        if (listing.find("\r\n") == std::string::npos) {
            throw std::runtime_error("the sample's listing examples/TALMERIX.BBS is missing");
        }
        return listing;
    }();
    return golden;
}
std::size_t goldenDateLineEnd() {
    return goldenListing().find("\r\n");
}

// The date of the runs as the listing writes it, from this test's own clock reading.
std::string runDateText() {
    const CalendarDate date = runDate();
    char text[32];
    // Must give exactly dateLength characters, because dateLine puts it in place of that many:
    // month 7, day 3 starts with "07-03-".
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
    return text;
}

}  // namespace

std::string sampleNodelist() {
    return sourceFile("examples/NODELIST.BBS");
}

std::string dateLine() {
    // Cuts the old date off the end of the first line: if the line ends at position 40, the first
    // 30 characters stay.
    return goldenListing().substr(0, goldenDateLineEnd() - dateLength) + runDateText() + "\r\n";
}

const std::string& sampleListing() {
    // The 2 skips the golden line's own "\r\n", which dateLine() has already supplied.
    static const std::string listing = dateLine() + goldenListing().substr(goldenDateLineEnd() + 2);
    return listing;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it gets at least one try even with a limit of
    // zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::filesystem::path tracer() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::filesystem::path candidate = std::filesystem::path(folder) / "strace";
        // A folder of the path this account may not look into holds nothing for it.
        std::error_code unreadable;
        // Empty parts of PATH, as in "/usr/bin::/bin", are passed over. An empty path is returned
        // when no folder holds the file.
        if (!folder.empty() && std::filesystem::exists(candidate, unreadable)) {
            return candidate;
        }
    }
    return {};
}

std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, so callers can compare the result with a list
    // only after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

void expectFatalReport(const std::string& output, std::string_view message) {
    const std::string head = "\r\n" + std::string(message) + std::string(reportLocation);
    // The 2 is the "\r\n" that closes the report.
    const std::size_t tailLength = head.size() + addressLength + 2;
    // Must stop here when the output is too short, or the unsigned subtraction below would wrap
    // around.
    ASSERT_GE(output.size(), tailLength) << output;
    // The view is made before substr, so the tail points into the output itself and not into a
    // temporary string.
    const std::string_view tail = std::string_view(output).substr(output.size() - tailLength);
    EXPECT_EQ(tail.substr(0, head.size()), head) << "report at the end of: " << output;
    const std::string_view address = tail.substr(head.size(), addressLength);
    EXPECT_TRUE(isAddress(address)) << tail;
    // The segment part comes from where the program was loaded, which is never address 0.
    EXPECT_NE(address.substr(0, 4), "0000") << tail;
    EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
    EXPECT_EQ(output.find("Hit any key"), std::string::npos) << "key prompt with redirection";
    EXPECT_EQ(output.find(transcriptText::created), std::string::npos)
        << "closing messages after a failure";
}

void expectFailureLineOf(const std::string& errorOutput, int number, std::string_view message) {
    const std::string start =
        "talmerix: error " + std::to_string(number) + ": " + std::string(message);
    EXPECT_TRUE(errorOutput.starts_with(start)) << errorOutput;
    // The first newline is also the last character only when the output is a single complete line.
    EXPECT_EQ(errorOutput.find('\n'), errorOutput.size() - 1) << "not one line: " << errorOutput;
}

void expectClosingMessages(const std::string& output) {
    EXPECT_NE(output.find(std::string(transcriptText::created) + "\r\n"), std::string::npos);
    // The created message may stand anywhere, but this line must be the very last thing written.
    const std::string last = std::string(transcriptText::thankYou[4]) + "\r\n";
    ASSERT_GE(output.size(), last.size());
    EXPECT_EQ(output.substr(output.size() - last.size()), last);
    EXPECT_EQ(output.find(reportLocation), std::string::npos) << output;
}

}  // namespace talmerix

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "console/ConsoleTranscript.h"
#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

constexpr std::size_t megabyte = 1 << 20;
constexpr std::size_t noLineEndMegabytes = 100;
constexpr std::size_t randomMegabytes = 20;
constexpr long peakResidentLimitKilobytes = 16 * 1024;
// How far a large run's peak may lie above the sample's: the program streams its input.
constexpr long flatMarginKilobytes = 2 * 1024;
constexpr std::uint32_t seed = 20261223;
constexpr char ctrlZ = 0x1A;
constexpr std::size_t recordFieldBytes = 64;

// Writes the nodelist a chunk of about a megabyte at a time, so that the test's own memory
// stays small: the child starts with the test's resident pages counted in its peak.
void writeNodelist(const TempFolder& folder, std::size_t chunks,
                   const std::function<void(std::string&)>& fillChunk) {
    std::ofstream out(folder / nodelistName, std::ios::binary);
    std::string chunk(megabyte, '\0');
    for (std::size_t count = 0; count < chunks; ++count) {
        fillChunk(chunk);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

long samplePeakKilobytes() {
    TempFolder folder("talmerix-e2e");
    folder.writeFile(nodelistName, sampleNodelist());
    return runProgram(talmerixRequest(folder.path())).peakResidentKilobytes;
}

void expectFlatMemory(const ProgramResult& result) {
    if (builtWithSanitizers) {
        return;
    }
    EXPECT_LT(result.peakResidentKilobytes, peakResidentLimitKilobytes);
    EXPECT_LT(result.peakResidentKilobytes, samplePeakKilobytes() + flatMarginKilobytes);
}

std::size_t lineEndsIn(const TempFolder& folder, const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::size_t count = 0;
    char previous = '\0';
    for (char byte; in.get(byte); previous = byte) {
        count += previous == '\r' && byte == '\n' ? 1 : 0;
    }
    return count;
}

bool endsWithClosingLines(const TempFolder& folder) {
    std::ifstream in(folder / listingName, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::streamoff>(in.tellg());
    if (size < static_cast<std::streamoff>(closingLines.size())) {
        return false;
    }
    in.seekg(size - static_cast<std::streamoff>(closingLines.size()));
    std::string tail(closingLines.size(), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return tail == closingLines;
}

TEST(LargeInput, RecordWithoutLineEndIsTooLong) {
    TempFolder folder("talmerix-e2e");
    writeNodelist(folder, noLineEndMegabytes,
                  [](std::string& chunk) { chunk.assign(megabyte, 'A'); });
    const ProgramResult result = runProgram(talmerixRequest(folder.path()));

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_NE(result.output.find(transcriptText::progress), std::string::npos);
    expectFatalReport(result.output, "Illegal function call");
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{nodelistName, listingName}));
    EXPECT_EQ(folder.readFile(listingName), dateLine() + std::string(closingLines));
    expectFlatMemory(result);
}

// Any byte may come. A Ctrl-Z ends the data, and one comes within the first few hundred
// random bytes, so it is replaced by ESC to let the reader go on into the rest.
TEST(LargeInput, RandomBytesEndInADocumentedWay) {
    TempFolder folder("talmerix-e2e");
    std::mt19937 random(seed);
    writeNodelist(folder, randomMegabytes, [&random](std::string& chunk) {
        for (char& byte : chunk) {
            byte = static_cast<char>(random() & 0xFF);
            if (byte == ctrlZ) {
                byte = '\x1B';
            }
        }
    });
    const ProgramResult result = runProgram(talmerixRequest(folder.path()));

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    switch (result.exitStatus) {
        case 0:
            expectClosingMessages(result.output);
            break;
        case 5:
            expectFatalReport(result.output, "Illegal function call");
            break;
        case 13:
            expectFatalReport(result.output, "Type mismatch");
            break;
        default:
            ADD_FAILURE() << "exit status " << result.exitStatus << ": " << result.output;
    }
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{nodelistName, listingName}));
    EXPECT_TRUE(endsWithClosingLines(folder));
    expectFlatMemory(result);
}

// Random bytes inside well-formed records: a node number of two digits and a field with
// no byte that ends or quotes a record, so that every record gives one row.
TEST(LargeInput, RandomRecordsAllConvertedInFlatMemory) {
    TempFolder folder("talmerix-e2e");
    std::mt19937 random(seed);
    const std::size_t recordsPerChunk = megabyte / (2 + recordFieldBytes + 2);
    writeNodelist(folder, randomMegabytes, [&](std::string& chunk) {
        chunk.clear();
        for (std::size_t record = 0; record < recordsPerChunk; ++record) {
            chunk += static_cast<char>('0' + random() % 10);
            chunk += static_cast<char>('0' + random() % 10);
            for (std::size_t index = 0; index < recordFieldBytes; ++index) {
                char byte = static_cast<char>(0x20 + random() % 0xE0);
                chunk += byte == '"' || byte == ',' ? '_' : byte;
            }
            chunk += "\r\n";
        }
    });
    const ProgramResult result = runProgram(talmerixRequest(folder.path()));

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 0);
    expectClosingMessages(result.output);
    EXPECT_EQ(entryNames(folder), (std::vector<std::string>{nodelistName, listingName}));
    EXPECT_EQ(lineEndsIn(folder, listingName), 1 + randomMegabytes * recordsPerChunk + 2)
        << "date line, rows, closing";
    expectFlatMemory(result);
}

}  // namespace
}  // namespace talmerix

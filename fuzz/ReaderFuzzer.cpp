// Arbitrary bytes as the staging file: the first byte picks the size of each read the disk
// delivers, the rest is the file. Every record and its fields are checked, and the same file read
// in one piece must give the same records, end tests and error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "conversion/LineReader.h"
#include "conversion/NodelistFields.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "fakes/FakeFileSystem.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::size_t longestRecord = 32766;
using textBytes::endOfFileMark;

struct ReadOutcome {
    std::vector<std::string> records;
    std::vector<bool> endTests;
    int error = 0;
    bool operator==(const ReadOutcome&) const = default;
};

// The field is the last `count` characters of the first `within` characters of the record.
void requireSlice(std::string_view record, std::string_view field, std::size_t count,
                  std::size_t within, const char* invariant) {
    const std::size_t end = std::min(within, record.size());
    const std::size_t length = std::min(count, end);
    require(field.data() == record.data() + (end - length) && field.size() == length, invariant);
}

void checkFields(std::string_view record) {
    const NodeFields node = nodeFields(record);
    requireSlice(record, node.nodeNumberField, 2, 2, "node-number field is the first 2");
    requireSlice(record, node.baud, 4, 10, "baud is the last 4 of the first 10");
    requireSlice(record, node.boardName, 30, 40, "board name is the last 30 of the first 40");
    requireSlice(record, node.telephoneNumber, 14, 56,
                 "telephone number is the last 14 of the first 56");
    requireSlice(record, node.location, 16, record.size(), "location is the last 16");

    const bool region = record.substr(0, 6) == "REGION";
    require(isRegionLine(record) == region, "region line exactly when it begins with REGION");
    const RegionFields fields = regionFields(record);
    requireSlice(record, fields.networkNumber, 3, 10, "network number is the last 3 of 10");
    requireSlice(record, fields.regionName, 22, 41, "region name is the last 22 of the first 41");
}

// What the record may hold, given what the data it came from holds.
void checkRecord(std::string_view record, std::string_view data) {
    require(record.size() <= longestRecord, "record within the length limit");
    require(record.find('\0') == std::string_view::npos, "NUL bytes are dropped");
    require(record.find(endOfFileMark) == std::string_view::npos, "nothing read past Ctrl-Z");
    if (data.find('"') == std::string_view::npos) {
        require(record.find_first_of("\r\n,") == std::string_view::npos,
                "an unquoted record holds no CR, LF or comma");
        require(record.empty() || (record.front() != ' ' && record.front() != '\t'),
                "an unquoted record loses its leading blanks");
        require(record.empty() || record.back() != ' ',
                "an unquoted record loses its trailing spaces");
    }
}

// Whether the records, one after the other, take their bytes from the data in order.
bool takenInOrder(const std::vector<std::string>& records, std::string_view data) {
    std::size_t position = 0;
    for (const std::string& record : records) {
        for (const char byte : record) {
            position = data.find(byte, position);
            if (position == std::string_view::npos) {
                return false;
            }
            ++position;
        }
    }
    return true;
}

// Reads records as the run does, an end test after each, until an error or a true end test;
// after a true end test one more read must find the end of the data.
ReadOutcome readAll(std::string_view data, std::size_t readChunk) {
    FakeFileSystem files;
    files.addFile("NODELIST.TMP", data);
    files.readChunk = readChunk;
    LineReader reader(files);
    reader.openNodelist();
    ReadOutcome outcome;
    try {
        for (;;) {
            const std::string_view record = reader.readRecord();
            checkRecord(record, data);
            checkFields(record);
            outcome.records.emplace_back(record);
            require(outcome.records.size() <= data.size(), "every record consumes a byte");
            const bool end = reader.atEnd();
            require(reader.atEnd() == end, "the end test consumes nothing");
            outcome.endTests.push_back(end);
            if (end) {
                reader.readRecord();
                require(false, "a record after a true end test");
            }
        }
    } catch (const RunError& error) {
        outcome.error = error.number();
    }
    reader.close();
    require(files.openHandleCount() == 0, "the file is closed");
    return outcome;
}

void checkOutcome(const ReadOutcome& outcome, std::string_view data) {
    const bool expectedError =
        outcome.error == errorNumber::inputPastEndOfFile ||
        (outcome.error == errorNumber::illegalFunctionCall && data.size() > longestRecord);
    require(expectedError, "only the end of the data or an over-long record stops reading");
    const std::string_view beforeMark = data.substr(0, data.find(endOfFileMark));
    require(takenInOrder(outcome.records, beforeMark), "records are taken from the data in order");
}

}  // namespace
}  // namespace talmerix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace talmerix;
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk =
        bytes[0] == 0 ? std::numeric_limits<std::size_t>::max() : std::size_t{bytes[0]};
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);

    const ReadOutcome inChunks = readAll(data, chunk);
    checkOutcome(inChunks, data);
    const ReadOutcome inOnePiece = readAll(data, std::numeric_limits<std::size_t>::max());
    require(inChunks == inOnePiece, "the size of the reads changes nothing");
    return 0;
}

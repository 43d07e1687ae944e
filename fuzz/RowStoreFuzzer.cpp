// Arbitrary node rows through ListingWriter's writeNodeRow, beside a byte-by-byte model of the
// channel. The first byte and the lead text after it set where the rows start (column counter
// and buffer fill), the next byte programs a disk failure, and the rest are rows, each five
// fields with a length byte before each. On a disk that never fails the file's bytes, the
// sizes of its writes and the column counter after each row must equal the model's; on a
// failing one the run must end with the listing closed and a file error raised.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "conversion/ListingColumns.h"
#include "conversion/ListingWriter.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "fakes/FakeFileSystem.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::string_view listingName = "TALMERIX.BBS";
constexpr std::size_t fieldCount = 5;
constexpr std::array<int, fieldCount - 1> tabColumns = {
    listingColumns::boardName, listingColumns::telephoneNumber, listingColumns::baud,
    listingColumns::location};
constexpr int lineWidth = 255;

using Row = std::array<std::string_view, fieldCount>;

struct Input {
    std::string_view lead;
    std::uint8_t failure = 0;
    std::vector<Row> rows;
};

// Takes count bytes, or what is left.
std::string_view take(std::string_view& data, std::size_t count) {
    const std::string_view taken = data.substr(0, count);
    data.remove_prefix(taken.size());
    return taken;
}

Input parse(std::string_view data) {
    Input input;
    const std::size_t leadLength = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
    take(data, 1);
    input.lead = take(data, leadLength);
    input.failure = data.empty() ? 0 : static_cast<std::uint8_t>(data[0]);
    take(data, 1);
    while (!data.empty()) {
        Row row;
        for (std::string_view& field : row) {
            const std::size_t length = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
            take(data, 1);
            field = take(data, length);
        }
        input.rows.push_back(row);
    }
    return input;
}

// 0: a disk that never fails; odd: a disk that takes only so many bytes; even: refused writes.
void programFailure(FakeFileSystem& files, std::uint8_t failure) {
    if (failure == 0) {
        return;
    }
    if (failure % 2 == 1) {
        files.diskCapacity = std::size_t{failure} * 97;
        return;
    }
    // From the first to the eighth write call on, the one call or that and every later one.
    const std::size_t fromCall = std::size_t{failure % 16u} / 2 + 1;
    const FileFailure refusal =
        failure & 16 ? FileFailure::sharingViolation : FileFailure::accessDenied;
    const bool lasting = (failure & 32) != 0;
    files.failure = [=, calls = std::size_t{0}](FileCall call, std::string_view) mutable {
        if (call != FileCall::write) {
            return FileFailure::none;
        }
        ++calls;
        return calls == fromCall || (lasting && calls > fromCall) ? refusal : FileFailure::none;
    };
}

struct Outcome {
    std::string contents;
    std::vector<std::size_t> writeSizes;
    std::vector<int> columns;  // after each row
    int error = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome writeRows(const Input& input) {
    FakeFileSystem files;
    programFailure(files, input.failure);
    ListingWriter writer(files);
    Outcome outcome;
    try {
        writer.openListing();
        writer.putText(input.lead);
        for (const Row& row : input.rows) {
            writer.writeNodeRow(row[0], row[1], row[2], row[3], row[4]);
            outcome.columns.push_back(writer.columnCounter());
        }
        writer.closeListing();
    } catch (const RunError& error) {
        outcome.error = error.number();
        try {
            writer.closeListing();
        } catch (const RunError&) {
        }
    }
    require(files.openHandleCount() == 0, "the listing is closed");
    outcome.contents = files.exists(listingName) ? files.contents(listingName) : "";
    outcome.writeSizes = files.writeSizes;
    return outcome;
}

// The channel byte by byte: a 512-byte buffer flushed when a byte finds it full, and an 8-bit
// column counter that a CR clears and every byte from 20h up moves.
class PlainChannel {
public:
    void put(char byte) {
        if (buffer_.size() == ListingWriter::bufferSize) {
            flush();
        }
        buffer_.push_back(byte);
        if (byte == textBytes::carriageReturn) {
            column_ = 0;
        } else if (textBytes::isPrintable(byte)) {
            ++column_;
        }
    }
    void putText(std::string_view text) {
        for (const char byte : text) {
            put(byte);
        }
    }
    void putLineEnd() { putText(textBytes::lineEnd); }
    void tabToColumn(int column) {
        const int target = (column - 1) % lineWidth;
        if (column_ > target) {
            putLineEnd();
        }
        while (column_ < target) {
            put(' ');
        }
    }
    void flush() {
        if (!buffer_.empty()) {
            outcome_.writeSizes.push_back(buffer_.size());
            outcome_.contents += buffer_;
            buffer_.clear();
        }
    }
    void endRow() { outcome_.columns.push_back(column_); }
    Outcome close() {
        flush();
        return outcome_;
    }

private:
    std::string buffer_;
    std::uint8_t column_ = 0;
    Outcome outcome_;
};

Outcome plainRows(const Input& input) {
    PlainChannel channel;
    channel.putText(input.lead);
    for (const Row& row : input.rows) {
        channel.putText(row[0]);
        for (std::size_t field = 1; field < fieldCount; ++field) {
            channel.tabToColumn(tabColumns[field - 1]);
            channel.putText(row[field]);
        }
        channel.putLineEnd();
        channel.endRow();
    }
    return channel.close();
}

}  // namespace
}  // namespace talmerix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace talmerix;
    const Input input = parse(std::string_view(reinterpret_cast<const char*>(bytes), size));
    const Outcome written = writeRows(input);
    if (input.failure == 0) {
        require(written == plainRows(input), "the rows follow the byte-by-byte rules");
    } else {
        const bool fileError = written.error == 0 || written.error == errorNumber::diskFull ||
                               written.error == errorNumber::permissionDenied ||
                               written.error == errorNumber::pathFileAccessError ||
                               written.error == errorNumber::badFileNameOrNumber;
        require(fileError, "a failing disk raises a file error or none");
    }
    return 0;
}

#include "conversion/LineReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "conversion/FileErrors.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::size_t readBufferSize = 64 * 1024;
// A run is scanned in blocks of these sizes, the first of them first, and a scan may read as
// many bytes past the NUL behind the data as the first block holds.
constexpr std::size_t firstScanBlock = 80;
constexpr std::size_t scanBlock = 32;
constexpr std::size_t scanPastData = std::max(firstScanBlock, scanBlock);

using textBytes::carriageReturn;
using textBytes::endOfFileMark;
using textBytes::lineFeed;
constexpr char space = ' ';
constexpr char quote = '"';
constexpr char comma = ',';
constexpr char nul = '\0';

// The most bytes a record may collect; a quoted record counts its opening quote.
constexpr std::size_t longestRecord = 32766;

// The bytes that end a run of ordinary bytes in an unquoted record, as the C library's search
// takes them: a NUL, which also stands behind the data in the read buffer, ends it anyway.
constexpr char runEndsBesideNul[] = {carriageReturn, comma, lineFeed, endOfFileMark, nul};

// Where a plain run ends: at a control byte, each of which either has a rule of its own or is
// left to the byte rules along with it, or at a comma.
constexpr bool endsPlainRun(char byte) {
    return !textBytes::isPrintable(byte) || byte == comma;
}

// Where the printable inside of a quoted record ends: at its closing quote, or at a control
// byte, which the byte rules take with the rest of the record.
constexpr bool endsQuotedRun(char byte) {
    return !textBytes::isPrintable(byte) || byte == quote;
}

// Where the first end of a run lies in the size bytes at from, or size when none does: a
// minimum over a fixed size, which the compiler vectorises. In bytes, so that a whole block
// fits in a few vector registers.
template <bool endsRun(char), std::size_t size>
unsigned char firstEndIn(const char* from) {
    static_assert(size <= std::numeric_limits<unsigned char>::max());
    unsigned char firstEnd = size;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char at = endsRun(from[i]) ? static_cast<unsigned char>(i) : size;
        firstEnd = std::min(firstEnd, at);
    }
    return firstEnd;
}

// The length of the run at from, found a block at a time; the first block holds a whole node
// line and its line end. The NUL behind the data ends every run.
template <bool endsRun(char)>
std::size_t runLength(const char* from) {
    if (const unsigned char end = firstEndIn<endsRun, firstScanBlock>(from); end < firstScanBlock) {
        return end;
    }
    for (std::size_t length = firstScanBlock;; length += scanBlock) {
        if (const unsigned char end = firstEndIn<endsRun, scanBlock>(from + length);
            end < scanBlock) {
            return length + end;
        }
    }
}

// The value of an unquoted record from its collected bytes: without its leading blanks and
// TABs and its trailing spaces, or, when it then begins with a quote, the text up to the next
// quote.
inline std::string_view unquotedValue(std::string_view value) {
    while (!value.empty() && (value.front() == space || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    if (!value.empty() && value.front() == quote) {
        value.remove_prefix(1);
        return value.substr(0, value.find(quote));
    }
    while (!value.empty() && value.back() == space) {
        value.remove_suffix(1);
    }
    return value;
}

// A failure of the staging file itself, as the line on standard error names it.
FailureDetail stagingFileDetail(std::string reason = {}) {
    return FailureDetail{FailureDetail::Subject::file, std::string(stagingFileName),
                         "the staging copy of NODELIST.BBS", std::move(reason)};
}

void requireOpen(bool open) {
    if (!open) {
        raiseError(errorNumber::badFileNameOrNumber);
    }
}

}  // namespace

LineReader::LineReader(FileSystem& files)
    : files_(files), buffer_(new char[readBufferSize + scanPastData]) {}

void LineReader::removeNodelist() {
    const FileFailure failure = files_.remove(stagingFileName);
    if (failure != FileFailure::none && failure != FileFailure::missing) {
        raiseError(nodelistOpenError(failure), stagingFileDetail(failureReasonOf(files_, failure)));
    }
    disownNodelist();
}

void LineReader::claimCopyToCome() {
    files_.removeOwnFileAtSignalEnd(stagingFileName);
}

void LineReader::disownNodelist() {
    files_.keepAtSignalEnd();
}

void LineReader::openNodelist() {
    FileHandle handle = 0;
    const FileFailure failure = files_.openForReading(stagingFileName, handle);
    if (failure != FileFailure::none) {
        raiseError(nodelistOpenError(failure), stagingFileDetail(failureReasonOf(files_, failure)));
    }
    files_.removeAtSignalEnd(stagingFileName, handle);
    handle_ = handle;
    open_ = true;
    dataLeft_ = true;
    position_ = 0;
    filled_ = 0;
    markDataEnd();
}

std::string_view LineReader::readRecord() {
    requireOpen(open_);
    if (const std::optional<std::string_view> record = wholeRecordInBuffer()) {
        recordIsPrintable_ = true;
        return *record;
    }
    recordIsPrintable_ = false;
    try {
        return readWithByteRules();
    } catch (const std::bad_alloc&) {
        raiseError(errorNumber::outOfStringSpace);
    }
}

bool LineReader::atEndBeyondBuffer() {
    requireOpen(open_);
    if (takeByte() == endOfData) {
        return true;
    }
    leaveUnread();
    return false;
}

void LineReader::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    dataLeft_ = false;
    const FileFailure failure = files_.close(handle_);
    if (failure != FileFailure::none) {
        raiseError(writeError(failure), stagingFileDetail(failureReasonOf(files_, failure)));
    }
}

inline int LineReader::takeByte() {
    if (dataLeft_ && (position_ != filled_ || fillBuffer())) {
        const char byte = buffer_[position_];
        // Ctrl-Z stays in place and dataLeft_ is cleared below, so later calls report the end
        // again without reading.
        if (byte != endOfFileMark) {
            ++position_;
            // The cast keeps byte FFh at 255, distinct from endOfData, which is -1.
            return static_cast<unsigned char>(byte);
        }
    }
    dataLeft_ = false;
    return endOfData;
}

bool LineReader::fillBuffer() {
    const IoResult result = files_.read(handle_, buffer_.get(), readBufferSize);
    if (result.failure != FileFailure::none) {
        raiseError(readError(result.failure),
                   stagingFileDetail(failureReasonOf(files_, result.failure)));
    }
    position_ = 0;
    filled_ = result.count;
    markDataEnd();
    return filled_ > 0;
}

void LineReader::markDataEnd() {
    std::memset(buffer_.get() + filled_, nul, scanPastData);
}

inline std::optional<std::string_view> LineReader::wholeRecordInBuffer() {
    if (!dataLeft_) {
        return std::nullopt;
    }
    if (position_ == filled_ && !fillBuffer()) {
        dataLeft_ = false;
        return std::nullopt;
    }
    const char* const data = buffer_.get();
    std::size_t start = position_;
    while (data[start] == space) {
        ++start;
    }
    if (data[start] == quote) {
        return quotedRecordInBuffer(start + 1);
    }
    const std::size_t length = runLength<endsPlainRun>(data + start);
    const std::size_t end = start + length;
    // A CR that is the last byte read has the NUL behind it, not an LF: the byte rules read on.
    std::size_t next = 0;
    if (data[end] == comma) {
        next = end + 1;
    } else if (data[end] == carriageReturn && data[end + 1] == lineFeed) {
        next = end + 2;
    } else {
        return std::nullopt;
    }
    if (length > longestRecord) {
        return std::nullopt;
    }
    position_ = next;
    return unquotedValue(std::string_view(data + start, length));
}

inline std::optional<std::string_view> LineReader::quotedRecordInBuffer(std::size_t start) {
    const char* const data = buffer_.get();
    const std::size_t length = runLength<endsQuotedRun>(data + start);
    // The opening quote counts among the collected bytes.
    if (data[start + length] != quote || length + 1 > longestRecord) {
        return std::nullopt;
    }
    std::size_t next = start + length + 1;
    while (data[next] == space) {
        ++next;
    }
    // What follows the spaces ends the record: a comma or CR LF, consumed, or a printable byte,
    // left for the next record. Other bytes, the end of what was read among them, go by the
    // byte rules.
    if (data[next] == comma) {
        ++next;
    } else if (data[next] == carriageReturn && data[next + 1] == lineFeed) {
        next += 2;
    } else if (!textBytes::isPrintable(data[next])) {
        return std::nullopt;
    }
    position_ = next;
    return std::string_view(data + start, length);
}

std::string_view LineReader::readWithByteRules() {
    record_.clear();
    int byte = takeByte();
    while (byte == space) {
        byte = takeByte();
    }
    if (byte == endOfData) {
        raiseError(errorNumber::inputPastEndOfFile);
    }
    if (byte == quote) {
        recordLimit_ = longestRecord - 1;
        readQuoted();
        return record_;
    }
    recordLimit_ = longestRecord;
    readUnquoted(byte);
    return unquotedValue(record_);
}

// Commas, CRs and LFs are kept as text here and NULs are dropped; without a closing quote the
// record runs to the end of the data.
void LineReader::readQuoted() {
    for (int byte = takeByte(); byte != quote; byte = takeByte()) {
        if (byte == endOfData) {
            return;
        }
        if (byte != nul) {
            collect(static_cast<char>(byte));
        }
    }
    int byte = takeByte();
    while (byte == space) {
        byte = takeByte();
    }
    if (byte == carriageReturn) {
        finishLineEnd();
    } else if (byte != endOfData && byte != comma) {
        // Text right behind the closing quote opens the next record: "AB"CD gives AB, then CD.
        leaveUnread();
    }
}

inline void LineReader::readUnquoted(int byte) {
    for (;;) {
        switch (byte) {
            case endOfData:
            case comma:
                return;
            case carriageReturn:
                finishLineEnd();
                return;
            case lineFeed:
                // A run of LFs and one CR after it are dropped; no line ends here.
                do {
                    byte = takeByte();
                } while (byte == lineFeed);
                if (byte == carriageReturn) {
                    byte = takeByte();
                }
                // Judges the byte in hand without taking another: A, LF, LF, CR, B and a comma
                // give the one record AB.
                continue;
            case nul:
                break;
            default:
                // The byte in hand begins a run of ordinary bytes.
                leaveUnread();
                collectRun();
                break;
        }
        byte = takeByte();
    }
}

inline void LineReader::finishLineEnd() {
    const int byte = takeByte();
    if (byte != endOfData && byte != lineFeed) {
        leaveUnread();
    }
}

void LineReader::collect(char byte) {
    if (record_.size() >= recordLimit_) {
        raiseError(errorNumber::illegalFunctionCall, stagingFileDetail());
    }
    record_.push_back(byte);
}

inline void LineReader::collectRun() {
    const char* start = buffer_.get() + position_;
    const std::size_t length = std::strcspn(start, runEndsBesideNul);
    if (record_.size() + length > recordLimit_) {
        raiseError(errorNumber::illegalFunctionCall, stagingFileDetail());
    }
    record_.append(start, length);
    position_ += length;
}

}  // namespace talmerix

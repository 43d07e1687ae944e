#include "conversion/LineReader.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "conversion/FileErrors.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::size_t readBufferSize = 64 * 1024;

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

LineReader::LineReader(FileSystem& files) : files_(files), buffer_(readBufferSize + 1) {}

void LineReader::removeNodelist() {
    const FileFailure failure = files_.remove(stagingFileName);
    if (failure != FileFailure::none && failure != FileFailure::missing) {
        raiseError(nodelistOpenError(failure), stagingFileDetail(failureReasonOf(files_, failure)));
    }
}

void LineReader::openNodelist() {
    FileHandle handle = 0;
    const FileFailure failure = files_.openForReading(stagingFileName, handle);
    if (failure != FileFailure::none) {
        raiseError(nodelistOpenError(failure), stagingFileDetail(failureReasonOf(files_, failure)));
    }
    handle_ = handle;
    open_ = true;
    dataLeft_ = true;
    position_ = 0;
    filled_ = 0;
}

std::string_view LineReader::readRecord() {
    requireOpen(open_);
    try {
        return readWithByteRules();
    } catch (const std::bad_alloc&) {
        raiseError(errorNumber::outOfStringSpace);
    }
}

bool LineReader::atEnd() {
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
        if (byte != endOfFileMark) {
            ++position_;
            return static_cast<unsigned char>(byte);
        }
    }
    dataLeft_ = false;
    return endOfData;
}

bool LineReader::fillBuffer() {
    keepCollected();
    const IoResult result = files_.read(handle_, buffer_.data(), readBufferSize);
    if (result.failure != FileFailure::none) {
        raiseError(readError(result.failure),
                   stagingFileDetail(failureReasonOf(files_, result.failure)));
    }
    position_ = 0;
    filled_ = result.count;
    buffer_[filled_] = nul;
    return filled_ > 0;
}

std::string_view LineReader::readWithByteRules() {
    record_.clear();
    firstRun_ = {};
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
    const std::string_view value = unquotedValue();
    firstRun_ = {};
    return value;
}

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
    const char* start = buffer_.data() + position_;
    const std::size_t length = std::strcspn(start, runEndsBesideNul);
    if (collected().size() + length > recordLimit_) {
        raiseError(errorNumber::illegalFunctionCall, stagingFileDetail());
    }
    // A record of one run stays where it stands in the buffer.
    if (collected().empty()) {
        firstRun_ = std::string_view(start, length);
    } else {
        keepCollected();
        record_.append(start, length);
    }
    position_ += length;
}

void LineReader::keepCollected() {
    if (!firstRun_.empty()) {
        record_.assign(firstRun_);
        firstRun_ = {};
    }
}

inline std::string_view LineReader::collected() const {
    return firstRun_.empty() ? std::string_view(record_) : firstRun_;
}

inline std::string_view LineReader::unquotedValue() const {
    std::string_view value = collected();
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

}  // namespace talmerix

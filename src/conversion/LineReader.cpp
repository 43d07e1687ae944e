#include "conversion/LineReader.h"

#include <array>
#include <cstddef>
#include <new>

#include "conversion/FileErrors.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "platform/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::string_view nodelistName = "NODELIST.TMP";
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

// The bytes that an unquoted record does not simply collect, by byte value.
constexpr auto runEnds = [] {
    std::array<bool, 256> ends{};
    for (const char byte : {carriageReturn, comma, lineFeed, nul, endOfFileMark}) {
        ends[static_cast<unsigned char>(byte)] = true;
    }
    return ends;
}();

bool endsOrdinaryRun(char byte) {
    return runEnds[static_cast<unsigned char>(byte)];
}

// How many bytes from at, up to end, come before the first one that ends an ordinary run.
// Every such byte is a comma or below 20h, so a block holding neither is taken whole; the
// compiler turns the fixed-size loop over a block into a few vector instructions.
std::size_t ordinaryRunLength(const char* at, const char* end) {
    constexpr std::ptrdiff_t block = 32;
    const char* scan = at;
    for (; end - scan >= block; scan += block) {
        unsigned char candidates = 0;
        for (std::ptrdiff_t i = 0; i < block; ++i) {
            candidates |=
                static_cast<unsigned char>(!textBytes::isPrintable(scan[i]) | (scan[i] == comma));
        }
        if (candidates != 0) {
            break;
        }
    }
    while (scan != end && !endsOrdinaryRun(*scan)) {
        ++scan;
    }
    return static_cast<std::size_t>(scan - at);
}

void requireOpen(bool open) {
    if (!open) {
        raiseError(errorNumber::badFileNameOrNumber);
    }
}

}  // namespace

LineReader::LineReader(FileSystem& files) : files_(files), buffer_(readBufferSize) {}

void LineReader::removeNodelist() {
    const FileFailure failure = files_.remove(nodelistName);
    if (failure != FileFailure::none && failure != FileFailure::missing) {
        raiseError(nodelistOpenError(failure));
    }
}

void LineReader::openNodelist() {
    FileHandle handle = 0;
    const FileFailure failure = files_.openForReading(nodelistName, handle);
    if (failure != FileFailure::none) {
        raiseError(nodelistOpenError(failure));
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
        raiseError(writeError(failure));
    }
}

int LineReader::takeByte() {
    if (!dataLeft_ || (position_ == filled_ && !fillBuffer())) {
        dataLeft_ = false;
        return endOfData;
    }
    const char byte = buffer_[position_];
    if (byte == endOfFileMark) {
        dataLeft_ = false;
        return endOfData;
    }
    ++position_;
    return static_cast<unsigned char>(byte);
}

bool LineReader::fillBuffer() {
    const IoResult result = files_.read(handle_, buffer_.data(), buffer_.size());
    if (result.failure != FileFailure::none) {
        raiseError(readError(result.failure));
    }
    position_ = 0;
    filled_ = result.count;
    return filled_ > 0;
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
    return unquotedValue();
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

void LineReader::readUnquoted(int byte) {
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

void LineReader::finishLineEnd() {
    const int byte = takeByte();
    if (byte != endOfData && byte != lineFeed) {
        leaveUnread();
    }
}

void LineReader::collect(char byte) {
    if (record_.size() >= recordLimit_) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    record_.push_back(byte);
}

void LineReader::collectRun() {
    const char* start = buffer_.data() + position_;
    const std::size_t length = ordinaryRunLength(start, buffer_.data() + filled_);
    if (record_.size() + length > recordLimit_) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    record_.append(start, length);
    position_ += length;
}

std::string_view LineReader::unquotedValue() const {
    std::string_view value = record_;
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

#include "conversion/ListingWriter.h"

#include <algorithm>
#include <cstring>

#include "conversion/ByteScan.h"
#include "conversion/DateText.h"
#include "conversion/FileErrors.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

constexpr std::string_view listingName = "TALMERIX.BBS";
constexpr int lineWidth = 255;
constexpr char carriageReturn = '\r';
constexpr std::string_view lineEnd = "\r\n";
constexpr unsigned char firstPrintable = 0x20;

constexpr char blank = ' ';
// One byte over the line width, so that the printable check of a laid-out row reads whole
// 16-byte chunks of blanks past the row's end.
constexpr auto blankRow = [] {
    std::array<char, lineWidth + 1> blanks{};
    blanks.fill(blank);
    return blanks;
}();

constexpr std::int16_t dateTextColumn = 45;
constexpr std::string_view dateLineText = "This file created on ";

// The box of a region heading, in code page 437 line-drawing bytes.
constexpr std::string_view boxTopLine =
    " \xC4\xC2"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC2\xC4 ";
constexpr std::string_view networkLineStart = "  \xB3 KORVANE NET: ";
constexpr std::string_view networkLineEnd = " \xB3";
constexpr std::string_view boxBottomLine =
    "  \xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9 ";
constexpr std::string_view regionLineStart = "   REGION: ";

// The column heading and rule lines: four words with runs of blanks between them.
constexpr std::size_t headingWordCount = 4;
using HeadingWords = std::array<std::string_view, headingWordCount>;
constexpr HeadingWords columnHeadings = {"NODE  BBS NAME", "PH. NUMBER", "BAUD", "LOCATION"};
constexpr HeadingWords columnRules = {"----  --------", "----------", "----", "--------"};
constexpr std::array<std::int16_t, headingWordCount - 1> headingGaps = {23, 6, 2};

constexpr std::int16_t boardNameColumn = 6;
constexpr std::int16_t telephoneNumberColumn = 38;
constexpr std::int16_t baudColumn = 54;
constexpr std::int16_t locationColumn = 60;

// The column counter after bytes: a CR starts it again, bytes from 20h up move it.
std::uint8_t columnAfter(std::uint8_t column, std::string_view bytes) {
    const std::size_t lastReturn = bytes.rfind(carriageReturn);
    if (lastReturn != std::string_view::npos) {
        column = 0;
        bytes.remove_prefix(lastReturn + 1);
    }
    const auto moving = std::count_if(bytes.begin(), bytes.end(), [](char byte) {
        return static_cast<unsigned char>(byte) >= firstPrintable;
    });
    return static_cast<std::uint8_t>(column + moving);
}

}  // namespace

ListingWriter::ListingWriter(FileSystem& files) : files_(files) {}

void ListingWriter::openListing() {
    FileHandle handle = 0;
    FileFailure failure = files_.openForWriting(listingName, handle);
    if (failure == FileFailure::missing) {
        failure = files_.createFile(listingName);
        if (failure == FileFailure::none) {
            failure = files_.openForWriting(listingName, handle);
        }
        if (failure != FileFailure::none) {
            raiseError(listingCreateError(failure));
        }
    } else if (failure != FileFailure::none) {
        raiseError(listingOpenError(failure));
    }
    handle_ = handle;
    open_ = true;
    truncatePending_ = true;
    column_ = 0;
    used_ = 0;
}

void ListingWriter::writeDateLine(const CalendarDate& date) {
    tabToColumn(dateTextColumn);
    putText(dateLineText);
    putText(DateText(date));
    putLineEnd();
}

void ListingWriter::writeRegionHeading(std::string_view networkNumber,
                                       std::string_view regionName) {
    putLineEnd();
    putLineEnd();
    putText(boxTopLine);
    putLineEnd();
    putText(networkLineStart);
    putText(networkNumber);
    putText(networkLineEnd);
    putLineEnd();
    putText(boxBottomLine);
    putLineEnd();
    putText(regionLineStart);
    putText(regionName);
    putLineEnd();
    putLineEnd();
    for (const HeadingWords& words : {columnHeadings, columnRules}) {
        putText(words[0]);
        for (std::size_t gap = 0; gap < headingGaps.size(); ++gap) {
            putSpaces(headingGaps[gap]);
            putText(words[gap + 1]);
        }
        putLineEnd();
    }
}

void ListingWriter::writeNodeRow(std::string_view nodeNumberText, std::string_view boardName,
                                 std::string_view telephoneNumber, std::string_view baud,
                                 std::string_view location) {
    if (storeRowInOnePiece(nodeNumberText, boardName, telephoneNumber, baud, location)) {
        return;
    }
    putText(nodeNumberText);
    tabToColumn(boardNameColumn);
    putText(boardName);
    tabToColumn(telephoneNumberColumn);
    putText(telephoneNumber);
    tabToColumn(baudColumn);
    putText(baud);
    tabToColumn(locationColumn);
    putText(location);
    putLineEnd();
}

bool ListingWriter::storeRowInOnePiece(std::string_view nodeNumberText, std::string_view boardName,
                                       std::string_view telephoneNumber, std::string_view baud,
                                       std::string_view location) {
    const std::array<std::string_view, 5> fields = {nodeNumberText, boardName, telephoneNumber,
                                                    baud, location};
    constexpr std::array<std::size_t, 4> tabTargets = {
        boardNameColumn - 1, telephoneNumberColumn - 1, baudColumn - 1, locationColumn - 1};
    if (!open_) {
        return false;
    }
    // Laid out on blanks as if every byte moved the counter by one; a row with a byte below
    // 20h, or one whose fields pass a tab column, goes statement by statement instead.
    std::array<char, lineWidth + 1> row = blankRow;
    const std::size_t start = column_;
    std::size_t column = start;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            if (column > tabTargets[i - 1]) {
                return false;
            }
            column = tabTargets[i - 1];
        }
        if (column + fields[i].size() > lineWidth) {
            return false;
        }
        std::memcpy(row.data() + (column - start), fields[i].data(), fields[i].size());
        column += fields[i].size();
    }
    const std::string_view laidOut(row.data(), column - start);
    constexpr std::size_t checkChunk = 16;
    const std::size_t checked = (laidOut.size() + checkChunk - 1) / checkChunk * checkChunk;
    static_assert(blankRow.size() % checkChunk == 0);
    if (!allPrintable(std::string_view(row.data(), checked))) {
        return false;
    }
    store(laidOut, true);
    putLineEnd();
    return true;
}

void ListingWriter::writeClosingLines() {
    putText({});
    putLineEnd();
    putText({});
    putLineEnd();
}

void ListingWriter::closeListing() {
    if (!open_) {
        return;
    }
    flush(true);
    open_ = false;
    const FileFailure failure = files_.close(handle_);
    if (failure != FileFailure::none) {
        raiseError(writeError(failure));
    }
}

void ListingWriter::putText(std::string_view text) {
    requireOpen();
    store(text, allPrintable(text));
}

void ListingWriter::putLineEnd() {
    requireOpen();
    // Every row ends here, so the usual case skips counting columns: both bytes fit and the CR
    // sets the counter to 0.
    if (bufferSize - used_ >= lineEnd.size()) {
        std::memcpy(buffer_.data() + used_, lineEnd.data(), lineEnd.size());
        used_ += lineEnd.size();
        column_ = 0;
        return;
    }
    store(lineEnd, false);
}

void ListingWriter::tabToColumn(std::int16_t column) {
    requireOpen();
    const int target = std::max(column - 1, 0) % lineWidth;
    if (column_ > target) {
        putLineEnd();
    }
    putBlanks(target - column_);
}

void ListingWriter::putSpaces(std::int16_t count) {
    requireOpen();
    putBlanks(std::max<int>(count, 0) % lineWidth);
}

void ListingWriter::requireOpen() const {
    if (!open_) {
        raiseError(errorNumber::badFileNameOrNumber);
    }
}

void ListingWriter::putBlanks(int count) {
    store(std::string_view(blankRow.data(), static_cast<std::size_t>(count)), true);
}

void ListingWriter::store(std::string_view bytes, bool printable) {
    while (!bytes.empty()) {
        if (used_ == bufferSize) {
            flush(false);
        }
        const std::string_view piece = bytes.substr(0, bufferSize - used_);
        std::memcpy(buffer_.data() + used_, piece.data(), piece.size());
        used_ += piece.size();
        column_ = printable ? static_cast<std::uint8_t>(column_ + piece.size())
                            : columnAfter(column_, piece);
        bytes.remove_prefix(piece.size());
    }
}

void ListingWriter::flush(bool closing) {
    const auto refuse = [&](FileFailure failure) {
        if (closing) {
            dropFile();
        }
        raiseError(writeError(failure));
    };
    const std::size_t size = used_;
    used_ = 0;
    if (truncatePending_) {
        truncatePending_ = false;
        const FileFailure failure = files_.truncate(handle_);
        if (failure != FileFailure::none) {
            refuse(failure);
        }
    }
    if (size == 0) {
        return;
    }
    const IoResult result = files_.write(handle_, buffer_.data(), size);
    const bool shortWrite = result.failure == FileFailure::diskFull ||
                            (result.failure == FileFailure::none && result.count < size);
    if (shortWrite) {
        dropFile();
        raiseError(errorNumber::diskFull);
    }
    if (result.failure != FileFailure::none) {
        refuse(result.failure);
    }
}

void ListingWriter::dropFile() {
    open_ = false;
    files_.close(handle_);
}

}  // namespace talmerix

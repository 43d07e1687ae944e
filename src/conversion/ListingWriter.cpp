#include "conversion/ListingWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "conversion/DateText.h"
#include "conversion/FileErrors.h"
#include "conversion/ListingColumns.h"
#include "conversion/PlainRow.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

using textBytes::lineEnd;

constexpr std::string_view listingName = "TALMERIX.BBS";
constexpr int lineWidth = 255;

// A failure of the listing itself, as the line on standard error names it.
FailureDetail listingDetail(std::string reason) {
    return FailureDetail{FailureDetail::Subject::file, std::string(listingName), "the listing",
                         std::move(reason)};
}

constexpr char blank = ' ';
constexpr auto blankRow = [] {
    std::array<char, lineWidth> blanks{};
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

// The column heading and rule lines: four words, each in the column of the field it heads,
// with runs of blanks between them. The first word heads the node number and the board name.
constexpr std::size_t headingWordCount = 4;
using HeadingWords = std::array<std::string_view, headingWordCount>;
constexpr HeadingWords columnHeadings = {"NODE  BBS NAME", "PH. NUMBER", "BAUD", "LOCATION"};
constexpr HeadingWords columnRules = {"----  --------", "----------", "----", "--------"};
constexpr std::array<std::int16_t, headingWordCount> headingColumns = {
    listingColumns::nodeNumber, listingColumns::telephoneNumber, listingColumns::baud,
    listingColumns::location};

// The blanks between one heading word and the next.
constexpr auto headingGaps = [] {
    std::array<std::int16_t, headingWordCount - 1> gaps{};
    for (std::size_t word = 0; word < gaps.size(); ++word) {
        const auto wordEnd = headingColumns[word] + static_cast<int>(columnHeadings[word].size());
        gaps[word] = static_cast<std::int16_t>(headingColumns[word + 1] - wordEnd);
    }
    return gaps;
}();

// The column counter after bytes: a CR starts it again, printable bytes move it. Text without
// a control byte, nearly all of it, moves it by its length.
std::uint8_t columnAfter(std::uint8_t column, std::string_view bytes) {
    if (textBytes::allPrintable(bytes)) {
        return static_cast<std::uint8_t>(column + bytes.size());
    }
    const std::size_t lastReturn = bytes.rfind(textBytes::carriageReturn);
    if (lastReturn != std::string_view::npos) {
        column = 0;
        bytes.remove_prefix(lastReturn + 1);
    }
    const auto moving = std::count_if(bytes.begin(), bytes.end(), textBytes::isPrintable);
    return static_cast<std::uint8_t>(column + moving);
}

}  // namespace

ListingWriter::ListingWriter(FileSystem& files) : files_(files) {}

void ListingWriter::openListing(ReadPermissions readers, AccountNumber nodelistOwner) {
    FileHandle handle = 0;
    FileFailure failure = files_.openForWriting(listingName, handle);
    // A listing created here is empty already; leaving it uncut also spares the file system
    // the write-out that some make on closing a file cut to length 0.
    const bool created = failure == FileFailure::missing;
    if (created) {
        failure = files_.createFile(listingName, readers);
        if (failure == FileFailure::none) {
            failure = files_.openForWriting(listingName, handle);
        }
        if (failure != FileFailure::none) {
            raiseError(listingCreateError(failure),
                       listingDetail(failureReasonOf(files_, failure)));
        }
    } else if (failure != FileFailure::none) {
        raiseError(listingOpenError(failure), listingDetail(failureReasonOf(files_, failure)));
    }
    // Checked on the file opened, so a file renamed over a new listing counts as well.
    AccountNumber owner = 0;
    if (files_.ownedByAnotherAccount(handle, owner) && (readers & othersRead) == 0 &&
        owner != nodelistOwner) {
        files_.close(handle);
        raiseError(errorNumber::pathFileAccessError,
                   listingDetail("a file of another account, who may not read the nodelist"));
    }
    handle_ = handle;
    open_ = true;
    truncatePending_ = !created;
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

void ListingWriter::writeRow(const NodeRowFields& row, std::size_t laidOutLength) {
    requireOpen();
    if (laidOutLength != 0) {
        keepLaidOut(laidOutLength);
        return;
    }
    putText(row.nodeNumberText);
    tabToColumn(listingColumns::boardName);
    putText(row.boardName);
    tabToColumn(listingColumns::telephoneNumber);
    putText(row.telephoneNumber);
    tabToColumn(listingColumns::baud);
    putText(row.baud);
    tabToColumn(listingColumns::location);
    putText(row.location);
    putLineEnd();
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
        raiseError(writeError(failure), listingDetail(failureReasonOf(files_, failure)));
    }
}

void ListingWriter::putText(std::string_view text) {
    requireOpen();
    store(text);
}

void ListingWriter::putLineEnd() {
    requireOpen();
    store(lineEnd);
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
    store(std::string_view(blankRow.data(), static_cast<std::size_t>(count)));
}

void ListingWriter::keepLaidOut(std::size_t length) {
    const std::size_t free = bufferSize - used_;
    // The bytes past the buffer's size go in after a flush, as store would put them. A plain
    // row moves the counter by one a byte up to its line end, whose CR sets it to 0.
    const bool returnStored = free >= length - textBytes::lineEnd.size() + 1;
    column_ = returnStored ? 0 : static_cast<std::uint8_t>(column_ + free);
    used_ = bufferSize;
    flush(false);
    const std::size_t rest = length - free;
    std::memmove(buffer_.data(), buffer_.data() + bufferSize, rest);
    used_ = rest;
    column_ = 0;
}

void ListingWriter::store(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == bufferSize) {
            flush(false);
        }
        const std::string_view piece = bytes.substr(0, bufferSize - used_);
        std::memcpy(buffer_.data() + used_, piece.data(), piece.size());
        used_ += piece.size();
        column_ = columnAfter(column_, piece);
        bytes.remove_prefix(piece.size());
    }
}

void ListingWriter::flush(bool closing) {
    // The reason is taken before a drop's close can replace it.
    const auto refuse = [&](FileFailure failure) {
        std::string reason = failureReasonOf(files_, failure);
        if (closing) {
            dropFile();
        }
        raiseError(writeError(failure), listingDetail(std::move(reason)));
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
        std::string reason = failureReasonOf(files_, result.failure);
        dropFile();
        raiseError(errorNumber::diskFull, listingDetail(std::move(reason)));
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

#include "conversion/ListingWriter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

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
// Room for the longest row a node line gives (75 characters) and its line end: a row this
// short is laid on blanks by one copy of fixed size.
constexpr std::size_t usualRowRoom = 80;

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

// Moves a piece of N bytes; nonzero when a byte of it is below 20h. A word's subtraction
// borrows into the top bit of exactly those bytes below the limit whose own top bit is clear.
template <std::size_t N>
std::uint64_t movePiece(char* to, const char* from) {
#if defined(__SSE2__)
    if constexpr (N == 16) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), piece);
        const __m128i lastControl = _mm_set1_epi8(firstPrintable - 1);
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(piece, lastControl), piece)));
    }
#endif
    if constexpr (N == 16) {
        return movePiece<8>(to, from) | movePiece<8>(to + 8, from + 8);
    } else if constexpr (N == 1) {
        *to = *from;
        return static_cast<unsigned char>(*from) < firstPrintable;
    } else {
        using Word = std::conditional_t<N == 8, std::uint64_t,
                                        std::conditional_t<N == 4, std::uint32_t, std::uint16_t>>;
        constexpr Word everyByte = static_cast<Word>(~Word{0}) / 0xFF;
        Word word;
        std::memcpy(&word, from, N);
        std::memcpy(to, &word, N);
        return static_cast<Word>(static_cast<Word>(word - everyByte * firstPrintable) &
                                 static_cast<Word>(~word) & static_cast<Word>(everyByte * 0x80));
    }
}

// A text of N to 2N bytes as two pieces of N, the second ending at the end and overlapping the
// first.
template <std::size_t N>
std::uint64_t moveOverlapping(char* to, const char* from, std::size_t size) {
    return movePiece<N>(to, from) | movePiece<N>(to + size - N, from + size - N);
}

// The rare text longer than any field of a node line.
[[gnu::noinline]] std::uint64_t copyLongText(char* to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return allPrintable(text) ? 0 : 1;
}

// Copies a text; nonzero when a byte of it is below 20h, found as the bytes pass through
// registers. Up to 32 bytes move as two fixed-size pieces, in place of a call.
[[gnu::always_inline]] inline std::uint64_t copyText(char* to, std::string_view text) {
    const char* const from = text.data();
    const std::size_t size = text.size();
    if (size > 32) {
        return copyLongText(to, text);
    }
    if (size > 16) {
        return moveOverlapping<16>(to, from, size);
    }
    if (size > 8) {
        return moveOverlapping<8>(to, from, size);
    }
    if (size > 4) {
        return moveOverlapping<4>(to, from, size);
    }
    if (size > 2) {
        return moveOverlapping<2>(to, from, size);
    }
    if (size > 0) {
        return moveOverlapping<1>(to, from, size);
    }
    return 0;
}

}  // namespace

ListingWriter::ListingWriter(FileSystem& files) : files_(files) {}

void ListingWriter::openListing() {
    FileHandle handle = 0;
    FileFailure failure = files_.openForWriting(listingName, handle);
    // A listing created here is empty already; leaving it uncut also spares the file system
    // the write-out that some make on closing a file cut to length 0.
    const bool created = failure == FileFailure::missing;
    if (created) {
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

void ListingWriter::writeNodeRow(std::string_view nodeNumberText, std::string_view boardName,
                                 std::string_view telephoneNumber, std::string_view baud,
                                 std::string_view location) {
    if (!storeRowInOnePiece(nodeNumberText, boardName, telephoneNumber, baud, location)) {
        writeRowByStatements(nodeNumberText, boardName, telephoneNumber, baud, location);
    }
}

void ListingWriter::writeRowByStatements(std::string_view nodeNumberText,
                                         std::string_view boardName,
                                         std::string_view telephoneNumber, std::string_view baud,
                                         std::string_view location) {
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

inline bool ListingWriter::storeRowInOnePiece(std::string_view nodeNumberText,
                                              std::string_view boardName,
                                              std::string_view telephoneNumber,
                                              std::string_view baud, std::string_view location) {
    constexpr std::size_t boardNameStart = boardNameColumn - 1;
    constexpr std::size_t telephoneNumberStart = telephoneNumberColumn - 1;
    constexpr std::size_t baudStart = baudColumn - 1;
    constexpr std::size_t locationStart = locationColumn - 1;
    // Laid out on blanks as if every byte moved the counter by one; a row with a byte below
    // 20h, or one whose fields pass a tab column, goes statement by statement instead.
    const std::size_t start = column_;
    if (!open_ || start + nodeNumberText.size() > boardNameStart ||
        boardNameStart + boardName.size() > telephoneNumberStart ||
        telephoneNumberStart + telephoneNumber.size() > baudStart ||
        baudStart + baud.size() > locationStart ||
        locationStart + location.size() > static_cast<std::size_t>(lineWidth)) {
        return false;
    }
    // Straight into the buffer when the row and its line end fit; nothing counts as stored
    // before the check has passed.
    const std::size_t length = locationStart + location.size() - start;
    const bool fits = bufferSize - used_ >= std::max(length + lineEnd.size(), usualRowRoom);
    std::array<char, lineWidth> spare;
    char* const row = fits ? buffer_.data() + used_ : spare.data();
    if (length <= usualRowRoom) {
        std::memcpy(row, blankRow.data(), usualRowRoom);
    } else {
        std::memset(row, blank, length);
    }
    const std::uint64_t control = copyText(row, nodeNumberText) |
                                  copyText(row + (boardNameStart - start), boardName) |
                                  copyText(row + (telephoneNumberStart - start), telephoneNumber) |
                                  copyText(row + (baudStart - start), baud) |
                                  copyText(row + (locationStart - start), location);
    if (control != 0) {
        return false;
    }
    if (fits) {
        used_ += length;
        column_ = static_cast<std::uint8_t>(start + length);
    } else {
        store(std::string_view(row, length), true);
    }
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

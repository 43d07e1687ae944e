#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/PlainRow.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace talmerix {

// Writes the listing through one 512-byte buffer, keeping an 8-bit
// column counter: CR sets it to 0, every byte from 20h up adds 1, other control bytes leave it.
// An existing listing keeps its old bytes until the first flush cuts it to length 0; one
// created by the opening is not cut.
//
// Every write raises "Bad file name or number" when the listing is not open. A flush the disk
// takes only in part closes the listing, drops the bytes and raises "Disk full"; a refused
// flush drops its bytes and raises its error with the listing still open (closed first when
// the refusal comes while closing).
class ListingWriter {
public:
    explicit ListingWriter(FileSystem& files);

    // Opens the listing for writing, creating it when it is missing, readable by no more than
    // readers; an existing listing keeps its rights. A listing of another account's, who
    // could read it whatever its rights, is refused unless that account may read the nodelist
    // too: it owns the nodelist, or everyone may read it. Writes nothing.
    void openListing(ReadPermissions readers = everyoneReads, AccountNumber nodelistOwner = 0);
    bool isOpen() const { return open_; }

    // The output statements of the listing.
    void writeDateLine(const CalendarDate& date);
    void writeRegionHeading(std::string_view networkNumber, std::string_view regionName);
    // A caller that knows no field holds a byte below 20h says so in bytes.
    void writeNodeRow(std::string_view nodeNumberText, std::string_view boardName,
                      std::string_view telephoneNumber, std::string_view baud,
                      std::string_view location, RowBytes bytes = RowBytes::unchecked) {
        // The fields go on by reference, once, where the caller holds them.
        const NodeRowFields row{nodeNumberText, boardName, telephoneNumber, baud, location};
        // Nearly every row is plain and fits behind the bytes already stored: laid out where it
        // goes, here, where the conversion loop holds it. Nothing counts as stored before.
        const std::size_t length =
            open_ ? layPlainRow(buffer_.data() + used_, column_, row, bytes) : 0;
        if (length != 0 && length <= bufferSize - used_) {
            used_ += length;
            column_ = 0;
            return;
        }
        writeRow(row, length);
    }
    void writeClosingLines();

    // Writes what the buffer holds and closes the listing; nothing to do when it is not open.
    void closeListing();

    // The output primitives. Columns are 1-based; counts and columns go modulo the line
    // width of 255, negative ones count as 0.
    void putText(std::string_view text);
    void putLineEnd();
    void tabToColumn(std::int16_t column);
    void putSpaces(std::int16_t count);
    std::uint8_t columnCounter() const { return column_; }

    static constexpr std::size_t bufferSize = 512;

private:
    // A row that is not plain, laid out as 0, or a plain row of that length that runs past
    // the buffer's end.
    void writeRow(const NodeRowFields& row, std::size_t laidOutLength);
    void requireOpen() const;
    // Puts bytes into the buffer, flushing it whenever a byte finds it full.
    void store(std::string_view bytes);
    // Stores the length bytes laid out at the end of what the buffer holds, which run past
    // the buffer's size.
    void keepLaidOut(std::size_t length);
    void putBlanks(int count);
    void flush(bool closing);
    void dropFile();

    FileSystem& files_;
    FileHandle handle_ = 0;
    bool open_ = false;
    bool truncatePending_ = false;
    std::uint8_t column_ = 0;
    // Behind the bytes it holds there is always room for a plain row to be laid out.
    std::array<char, bufferSize + plainRowRoom> buffer_{};
    std::size_t used_ = 0;
};

}  // namespace talmerix

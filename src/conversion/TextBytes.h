#pragma once

#include <string_view>

namespace talmerix::textBytes {

// The bytes that the nodelist and the listing give a meaning beyond their glyph.
inline constexpr char carriageReturn = '\r';
inline constexpr char lineFeed = '\n';
inline constexpr std::string_view lineEnd = "\r\n";
// Ends the data of a text file; never part of it.
inline constexpr char endOfFileMark = '\x1A';
// Bytes from here up move a column counter by one; the control bytes below it do not.
inline constexpr unsigned char firstPrintable = 0x20;

inline constexpr bool isPrintable(char byte) {
    return static_cast<unsigned char>(byte) >= firstPrintable;
}

}  // namespace talmerix::textBytes

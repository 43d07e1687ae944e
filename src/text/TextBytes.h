#pragma once

#include <string_view>

namespace talmerix::textBytes {

// The bytes that the nodelist, the listing and the text the programs write give a meaning
// beyond their glyph; here, below every layer that writes or reads text.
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

// Whether no byte is below 20h: an OR over the whole text, which the compiler vectorises.
inline bool allPrintable(std::string_view bytes) {
    unsigned char controls = 0;
    for (const char byte : bytes) {
        controls |= static_cast<unsigned char>(!isPrintable(byte));
    }
    return controls == 0;
}

}  // namespace talmerix::textBytes

#pragma once

#include <string>

namespace talmerix {

// The character set of the terminal, as the user's locale names it: setlocale(LC_CTYPE, "")
// and nl_langinfo(CODESET), read once; the program's own locale is "C" again afterwards, so
// that nothing else changes with it. The C and POSIX locales count as UTF-8: most terminals
// reached with no locale set take UTF-8.
struct TerminalCharset {
    bool utf8;
    // The codeset's name, for iconv, when the terminal does not take UTF-8.
    std::string codeset;
};

const TerminalCharset& terminalCharset();

// The bytes of one character, given as UTF-8, in the terminal's codeset; empty when the
// codeset has no such character.
std::string inTerminalCharset(const std::string& utf8Character);

}  // namespace talmerix

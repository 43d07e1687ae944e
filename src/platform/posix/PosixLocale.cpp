#include "platform/posix/PosixLocale.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace talmerix {

namespace {

TerminalCharset readCharset() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    TerminalCharset charset{true, {}};
    if (chosen != nullptr && std::strcmp(chosen, "C") != 0 && std::strcmp(chosen, "POSIX") != 0) {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset != nullptr && std::strcmp(codeset, "UTF-8") != 0) {
            charset = TerminalCharset{false, codeset};
        }
    }
    std::setlocale(LC_CTYPE, "C");
    return charset;
}

}  // namespace

const TerminalCharset& terminalCharset() {
    static const TerminalCharset charset = readCharset();
    return charset;
}

std::string inTerminalCharset(const std::string& utf8Character) {
    const TerminalCharset& charset = terminalCharset();
    if (charset.utf8) {
        return utf8Character;
    }
    // Opened once for the life of the process.
    static const iconv_t conversion = iconv_open(charset.codeset.c_str(), "UTF-8");
    auto* const failed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    if (conversion == failed) {
        return {};
    }
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    std::string input = utf8Character;
    char output[16];
    char* in = input.data();
    char* out = output;
    std::size_t inLeft = input.size();
    std::size_t outLeft = sizeof output;
    const std::size_t converted = iconv(conversion, &in, &inLeft, &out, &outLeft);
    // Anything but an exact conversion (a substitute character among them) counts as none.
    if (converted != 0 || inLeft != 0) {
        return {};
    }
    return std::string(output, static_cast<std::size_t>(out - output));
}

}  // namespace talmerix

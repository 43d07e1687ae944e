/*
 * Cuts a line into words in one pass from left to right and lifts redirections out of them. The
 * helpers share one position, passed by reference, and each moves it past what it consumed. Name
 * comparison ignores case, which the null device check relies on before its name is mapped to a
 * host path.
 */
#include "interpreter/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace talmerix {
namespace {

constexpr char redirectionMark = '>';
constexpr std::string_view nullDeviceName = "NUL";
constexpr const char* nullDevicePath = "/dev/null";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view text, std::size_t& position) {
    while (position < text.size() && isBlank(text[position])) {
        ++position;
    }
}

// The word starting at position; it ends at a blank, a redirection or the end of the text.
std::string takeWord(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    while (position < text.size() && !isBlank(text[position]) &&
           text[position] != redirectionMark) {
        ++position;
    }
    return std::string(text.substr(start, position - start));
}

}  // namespace

std::optional<CommandLine> parseCommandLine(std::string_view text) {
    CommandLine line;
    std::size_t position = 0;
    for (skipBlanks(text, position); position < text.size(); skipBlanks(text, position)) {
        if (text[position] != redirectionMark) {
            // The character here is neither blank nor a redirection mark, so the word has at least
            // one character and the loop advances.
            line.words.push_back(takeWord(text, position));
            continue;
        }
        ++position;
        const bool append = position < text.size() && text[position] == redirectionMark;
        if (append) {
            ++position;
        }
        skipBlanks(text, position);
        std::string name = takeWord(text, position);
        // A mark at the end of the text or a third mark gives an empty name: in ">>>x" two marks
        // are consumed and the word stops at once on the third.
        if (name.empty()) {
            return std::nullopt;
        }
        line.output = OutputRedirection{std::move(name), append};
    }
    return line;
}

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, [](unsigned char a, unsigned char b) {
        return std::toupper(a) == std::toupper(b);
    });
}

bool isNullDevice(std::string_view name) {
    return equalsIgnoringCase(name, nullDeviceName);
}

std::string hostPath(std::string_view name) {
    return isNullDevice(name) ? nullDevicePath : std::string(name);
}

}  // namespace talmerix

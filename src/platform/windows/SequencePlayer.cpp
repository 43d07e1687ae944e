/*
 * Turns a stream of text and VT sequences into calls on the console actions. The stream is cut
 * into plain runs, which are passed on as text, and sequences, each of which is played and reports
 * how many bytes it took. The saved cursor, the scroll region and the colours stay in the object
 * from one call to the next, but a sequence must lie whole within one call, since one cut off at
 * the end is dropped.
 */
#include "platform/windows/SequencePlayer.h"

#include <charconv>
#include <vector>

namespace talmerix {

namespace {

constexpr char escape = '\033';
constexpr char cancel = '\030';

// The numbers of "1;24" and the like; an empty field is 0.
std::vector<int> numbersOf(std::string_view parameters) {
    std::vector<int> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = parameters.find(';', start);
        // For the last field end is npos, and substr cuts the oversized length down to what
        // remains.
        const std::string_view field = parameters.substr(start, end - start);
        int number = 0;
        // A field that does not start with a number, or holds one too large for int, leaves number
        // at 0.
        std::from_chars(field.data(), field.data() + field.size(), number);
        numbers.push_back(number);
        if (end == std::string_view::npos) {
            return numbers;
        }
        start = end + 1;
    }
}

// A missing field and a 0 both take the default, so "H" alone means row 1, column 1, and "5H"
// means row 5, column 1.
int numberOr(const std::vector<int>& numbers, std::size_t index, int otherwise) {
    return index < numbers.size() && numbers[index] > 0 ? numbers[index] : otherwise;
}

bool isFinalByte(char byte) {
    return byte >= '@' && byte <= '~';
}

// The console's colour numbers of SGR's colours 0 to 7 (black, red, green, yellow, blue,
// magenta, cyan, white).
constexpr std::uint16_t consoleColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t defaultAttribute = 7;
constexpr std::uint16_t foregroundMask = 0x0F;
constexpr std::uint16_t backgroundMask = 0xF0;
constexpr std::uint16_t bright = 8;

}  // namespace

void SequencePlayer::play(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t plain = bytes.find_first_of(std::string_view("\033\030", 2));
        if (plain != 0) {
            console_.text(bytes.substr(0, plain));
            if (plain == std::string_view::npos) {
                return;
            }
            bytes.remove_prefix(plain);
        }
        // A cancel byte outside a sequence is dropped and never reaches the console as text.
        if (bytes.front() == cancel) {
            bytes.remove_prefix(1);
        } else {
            bytes.remove_prefix(playEscape(bytes));
        }
    }
}

std::size_t SequencePlayer::playEscape(std::string_view bytes) {
    if (bytes.size() < 2) {
        return bytes.size();
    }
    switch (bytes[1]) {
        case '7':
            savedRow_ = console_.cursorRow();
            savedColumn_ = console_.cursorColumn();
            return 2;
        case '8':
            console_.moveTo(savedRow_, savedColumn_);
            return 2;
        case 'D': {
            // A bound of 0 means that none is set. The window's height is asked for at each index,
            // so a resized window is followed.
            const int bottom = regionBottom_ > 0 ? regionBottom_ : console_.windowRows();
            console_.index(regionTop_ > 0 ? regionTop_ : 1, bottom);
            return 2;
        }
        case '[':
            break;
        default:
            return 2;
    }
    std::size_t end = 2;
    // Parameter bytes lie below '@', so the first byte from '@' to '~' ends the sequence. In
    // "\033[1;24r" that is index 6: the parameters are "1;24" and 7 bytes are taken.
    while (end < bytes.size() && !isFinalByte(bytes[end])) {
        ++end;
    }
    if (end == bytes.size()) {
        return end;
    }
    playControl(bytes.substr(2, end - 2), bytes[end]);
    return end + 1;
}

void SequencePlayer::playControl(std::string_view parameters, char final) {
    // Compared as text before the numbers are read, because the '?' would turn the field into 0.
    if (parameters == "?25") {
        if (final == 'h' || final == 'l') {
            console_.showCursor(final == 'h');
        }
        return;
    }
    const std::vector<int> numbers = numbersOf(parameters);
    switch (final) {
        case 'H':
            console_.moveTo(numberOr(numbers, 0, 1), numberOr(numbers, 1, 1));
            break;
        case 'J':
            // Only 2, the whole screen, is carried out; other forms of J are ignored.
            if (numberOr(numbers, 0, 0) == 2) {
                console_.clear();
            }
            break;
        case 'm':
            playGraphics(parameters);
            break;
        case 'r':
            // An "r" without numbers sets both bounds to 0, which gives the whole window back to
            // scrolling.
            regionTop_ = numberOr(numbers, 0, 0);
            regionBottom_ = numberOr(numbers, 1, 0);
            // As on a VT terminal, setting the region homes the cursor.
            console_.moveTo(1, 1);
            break;
        default:
            break;
    }
}

void SequencePlayer::playGraphics(std::string_view parameters) {
    // An empty parameter list yields a single 0, so a bare "m" resets colours and blinking.
    for (const int code : numbersOf(parameters)) {
        if (code == 0) {
            attribute_ = defaultAttribute;
            blink_ = false;
        } else if (code == 5) {
            blink_ = true;
        } else if (code == 25) {
            blink_ = false;
        } else if (code >= 30 && code <= 37) {
            attribute_ = (attribute_ & backgroundMask) | consoleColourOf[code - 30];
        } else if (code >= 90 && code <= 97) {
            // Code 91 gives 4 | 8 = 12 in the low four bits, and the background in the high four
            // stays.
            attribute_ = (attribute_ & backgroundMask) | consoleColourOf[code - 90] | bright;
        } else if (code == 39) {
            attribute_ = (attribute_ & backgroundMask) | defaultAttribute;
        } else if (code >= 40 && code <= 47) {
            // Code 44 gives 1 << 4 = 0x10, and the foreground with its bright bit stays.
            attribute_ = (attribute_ & foregroundMask) | (consoleColourOf[code - 40] << 4);
        } else if (code == 49) {
            attribute_ &= foregroundMask;
        }
    }
    // The console gets the result once, after all codes, so "0;5;31" shows no state in between.
    console_.setRendition(attribute_, blink_);
}

}  // namespace talmerix

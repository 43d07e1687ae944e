/*
 * Plays terminal escape sequences through a SequencePlayer and compares the console calls it makes
 * with the expected ones. RecordedConsole takes the place of the console: calls that act on it
 * become lines of text in order, while the cursor queries answer from its own row and column. One
 * test gives each string a fresh console and player; the other keeps one pair over several writes,
 * so that what a write leaves behind shows in the next.
 */
#include "platform/windows/SequencePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmerix {
namespace {

// Records every call as a line of text, and keeps a cursor of its own for the player's
// saves, its index and the moves it reads back.
class RecordedConsole final : public ConsoleActions {
public:
    std::vector<std::string> calls;
    int row = 1;
    int column = 1;

    void text(std::string_view glyphs) override {
        calls.push_back("text " + std::string(glyphs));
        column += static_cast<int>(glyphs.size());
    }
    void moveTo(int toRow, int toColumn) override {
        row = toRow;
        column = toColumn;
        calls.push_back("move " + std::to_string(row) + "," + std::to_string(column));
    }
    void clear() override { calls.push_back("clear"); }
    void showCursor(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
    void index(int top, int bottom) override {
        calls.push_back("index " + std::to_string(top) + "-" + std::to_string(bottom));
    }
    // The queries add no line to calls, so the expected lists hold only what the player does to
    // the console.
    int cursorRow() override { return row; }
    int cursorColumn() override { return column; }
    // With no region set, this height gives the bottom row of an index, hence "index 1-25".
    int windowRows() override { return 25; }
    void setRendition(std::uint16_t attribute, bool blink) override {
        char hex[8];
        // Two digits at least, so 0x0A is recorded as "0A"; the largest 16-bit value needs four
        // digits and the end zero, which fit.
        std::snprintf(hex, sizeof hex, "%02X", attribute);
        calls.push_back(std::string("colour ") + hex + (blink ? " blink" : ""));
    }
};

struct PlayCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> calls;
};

TEST(SequencePlayerTest, TurnsTheRenderersSequencesIntoConsoleCalls) {
    // An octal escape takes at most three digits, so "\0337" is escape followed by the character
    // 7. Colours go from ANSI to console order, where red is 4 and blue is 1: 31;44, red on blue,
    // becomes 14, and 97;41, bright white on red, becomes 4F.
    const PlayCase cases[] = {
        {"plain text", "abc", {"text abc"}},
        {"glyphs stay UTF-8", "\u2550\u2550", {"text \u2550\u2550"}},
        {"cursor position", "\033[4;80Hx", {"move 4,80", "text x"}},
        {"home and clear", "\033[H\033[2J", {"move 1,1", "clear"}},
        {"other erase passed over", "\033[K\033[1J", {}},
        {"cursor visibility", "\033[?25l\033[?25h", {"hide", "show"}},
        {"rule colour", "\033[0;92;40m", {"colour 0A"}},
        {"title colour", "\033[0;93;40m", {"colour 0E"}},
        {"notice colour", "\033[0;94;40m", {"colour 09"}},
        {"blinking yellow", "\033[0;5;93;40m", {"colour 0E blink"}},
        {"light grey", "\033[0;37;40m", {"colour 07"}},
        {"normal colours", "\033[0;31;44m", {"colour 14"}},
        {"reset", "\033[0m", {"colour 07"}},
        {"defaults", "\033[0;97;41m\033[39;49m", {"colour 4F", "colour 07"}},
        {"blink off keeps colour", "\033[0;5;96;40m\033[25m", {"colour 0B blink", "colour 0B"}},
        {"index on the whole window", "\033D", {"index 1-25"}},
        {"region homes and confines the index", "\033[1;24r\033D", {"move 1,1", "index 1-24"}},
        {"region lifted", "\033[1;24r\033[r\033D", {"move 1,1", "move 1,1", "index 1-25"}},
        {"saved cursor comes back",
         "\033[5;7H\0337\033[1;24r\0338",
         {"move 5,7", "move 1,1", "move 5,7"}},
        {"cancel and unknown escapes passed over", "\030a\033cb", {"text a", "text b"}},
        {"sequence cut short at the end", "x\033[12", {"text x"}},
        {"lone escape at the end", "x\033", {"text x"}},
    };
    for (const PlayCase& test : cases) {
        RecordedConsole console;
        SequencePlayer(console).play(test.bytes);
        // The whole list is compared, so an extra call fails a case just as a missing one does.
        EXPECT_EQ(console.calls, test.calls) << test.name;
    }
}

TEST(SequencePlayerTest, KeepsRegionAndSavedCursorAcrossWrites) {
    RecordedConsole console;
    SequencePlayer player(console);
    player.play("\033[1;24r");
    // The cursor is saved at 24,1 in this write and restored two writes later, after a move to
    // 3,3.
    player.play("\033[24;1H\0337");
    player.play("\033D");
    player.play("\033[3;3H\0338");
    EXPECT_EQ(console.calls, (std::vector<std::string>{"move 1,1", "move 24,1", "index 1-24",
                                                       "move 3,3", "move 24,1"}));
}

}  // namespace
}  // namespace talmerix

/*
 * Turns screen changes into terminal escape sequences, gathered in pending_ and sent only by
 * flush(). The cursor visibility, scroll region and attribute last queued are remembered, so that
 * their sequences need not be repeated. Drawing calls go through holdScreen() first, while
 * handOver() opens the whole screen to other output and restore() resets the terminal. flush()
 * also gives the guard a sequence that sets up the remembered state again, so a change reaches
 * neither the terminal nor the guard until then.
 */
#include "console/TerminalRenderer.h"

#include <algorithm>

#include "console/Cp437.h"
#include "text/TextBytes.h"

namespace talmerix {

namespace {

constexpr std::string_view hideCursorSequence = "\033[?25l";
constexpr std::string_view showCursorSequence = "\033[?25h";
constexpr std::string_view clearSequence = "\033[H\033[2J";
// Index: moves down a row, scrolling the scroll region when on its bottom row.
constexpr std::string_view indexSequence = "\033D";
constexpr std::string_view eraseRowSequence = "\033[2K";
// Setting the scroll region homes the cursor, so it is saved and restored around it.
constexpr std::string_view saveCursorSequence = "\0337";
constexpr std::string_view restoreCursorSequence = "\0338";
constexpr std::string_view wholeScreenRegion = "\033[r";

// SGR colour offsets of the palette's colours 0 to 7 (black, blue, green, cyan, red,
// magenta, brown, light grey); colours 8 to 15 are their bright forms.
constexpr int ansiColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int normalForeground = 30;
constexpr int brightForeground = 90;
constexpr int brightColours = 8;

// Stands for every attribute when colours are off; drawn as a plain reset.
constexpr CellAttribute plainAttribute = 0xFF;
constexpr std::string_view resetGraphics = "\033[0m";

std::string selectGraphics(CellAttribute attribute) {
    if (attribute == plainAttribute) {
        return std::string(resetGraphics);
    }
    const int colour = attribute & foregroundBits;
    const int base = colour >= brightColours ? brightForeground : normalForeground;
    // Colour 4 is red, 30 + 1 = 31; colour 12, its bright form, is 90 + 1 = 91. Attribute 0x84
    // gives "\033[0;5;31;40m", where the leading 0 drops what was set before, blink included.
    const int foreground = base + ansiColourOrder[colour % brightColours];
    std::string sequence = "\033[0;";
    if ((attribute & blinkBit) != 0) {
        sequence += "5;";
    }
    sequence += std::to_string(foreground) + ";40m";
    return sequence;
}

std::string cursorTo(ScreenPosition at, int rows, int columns) {
    // A print position past a full row, such as column 81 of 80, is sent as column 80.
    return "\033[" + std::to_string(std::min(at.row, rows)) + ";" +
           std::to_string(std::min(at.column, columns)) + "H";
}

}  // namespace

// Queues nothing, so the terminal stays as it was until a later call draws or hands over.
TerminalRenderer::TerminalRenderer(StandardStreams& output, TerminalGuard& guard, int rows,
                                   int columns, bool colours)
    : output_(output), guard_(guard), rows_(rows), columns_(columns), colours_(colours) {}

void TerminalRenderer::holdScreen() {
    takenOver_ = true;
    if (!cursorHidden_) {
        cursorHidden_ = true;
        pending_ += hideCursorSequence;
    }
    setRegion(ScrollRegion::textWindow);
}

void TerminalRenderer::setRegion(ScrollRegion region) {
    if (region_ == region) {
        return;
    }
    region_ = region;
    pending_ += saveCursorSequence;
    pending_ += region == ScrollRegion::textWindow ? "\033[1;" + std::to_string(rows_ - 1) + "r"
                                                   : std::string(wholeScreenRegion);
    pending_ += restoreCursorSequence;
}

void TerminalRenderer::moveTo(ScreenPosition at) {
    pending_ += cursorTo(at, rows_, columns_);
}

void TerminalRenderer::useAttribute(CellAttribute attribute) {
    const CellAttribute shown = colours_ ? attribute : plainAttribute;
    // An empty attributeInForce_ equals no attribute, so the first use after a reset queues its
    // sequence. With colours off every attribute becomes the same value, and only that first one
    // is sent.
    if (attributeInForce_ == shown) {
        return;
    }
    attributeInForce_ = shown;
    pending_ += selectGraphics(shown);
}

void TerminalRenderer::clear(CellAttribute attribute) {
    holdScreen();
    useAttribute(attribute);
    pending_ += clearSequence;
}

void TerminalRenderer::writeText(ScreenPosition at, std::string_view bytes,
                                 CellAttribute attribute) {
    holdScreen();
    moveTo(at);
    useAttribute(attribute);
    for (const char byte : bytes) {
        pending_ += cp437Glyph(static_cast<unsigned char>(byte));
    }
}

void TerminalRenderer::scrollWindowUp(CellAttribute attribute) {
    holdScreen();
    // Terminals refuse a scroll region of one row, so a window of one row is blanked instead.
    const bool oneRow = rows_ - 1 == 1;
    // Index scrolls only from the region's bottom row; from a row above it the cursor would just
    // move down.
    moveTo(ScreenPosition{rows_ - 1, 1});
    useAttribute(attribute);
    pending_ += oneRow ? eraseRowSequence : indexSequence;
}

void TerminalRenderer::handOver(ScreenPosition at, CellAttribute attribute, HandedCursor cursor) {
    takenOver_ = true;
    useAttribute(attribute);
    setRegion(ScrollRegion::wholeScreen);
    moveTo(at);
    // A cursor shown here is hidden again by the next holdScreen().
    if (cursor == HandedCursor::shown && cursorHidden_) {
        cursorHidden_ = false;
        pending_ += showCursorSequence;
    }
}

void TerminalRenderer::redraw(const Screen& screen) {
    // What was queued is dropped because every cell is sent again. The remembered state is set to
    // values that make holdScreen() and useAttribute() queue the cursor, region and attribute
    // sequences anew, whatever the terminal has kept of them.
    pending_.clear();
    attributeInForce_.reset();
    cursorHidden_ = false;
    region_ = ScrollRegion::wholeScreen;
    holdScreen();
    for (int row = 1; row <= screen.rows(); ++row) {
        moveTo(ScreenPosition{row, 1});
        for (int column = 1; column <= screen.columns(); ++column) {
            const Cell& cell = screen.cell(row, column);
            useAttribute(cell.attribute);
            pending_ += cp437Glyph(cell.byte);
        }
    }
}

void TerminalRenderer::restore(std::optional<ScreenPosition> cursorAt) {
    // A second call in a row finds takenOver_ false and queues no reset; bytes still pending go
    // out all the same.
    if (takenOver_) {
        pending_ += cursorAt ? giveBackAt(*cursorAt) : std::string(terminalResetSequence);
        takenOver_ = false;
        cursorHidden_ = false;
        region_ = ScrollRegion::wholeScreen;
        attributeInForce_.reset();
    }
    flush();
}

std::string TerminalRenderer::giveBackAt(ScreenPosition at) const {
    // Row 26 on a 25-row screen is clamped to row 25, and the line end below then scrolls up a
    // fresh row.
    std::string sequence = cursorTo(at, rows_, columns_);
    sequence += terminalResetSequence;
    // The line end comes once the whole screen scrolls again.
    if (at.row > rows_) {
        sequence += textBytes::lineEnd;
    }
    return sequence;
}

std::string TerminalRenderer::takeBackSequence() const {
    if (!takenOver_) {
        return {};
    }
    std::string sequence(cursorHidden_ ? hideCursorSequence : showCursorSequence);
    if (region_ == ScrollRegion::textWindow) {
        sequence += saveCursorSequence;
        sequence += "\033[1;" + std::to_string(rows_ - 1) + "r";
        sequence += restoreCursorSequence;
    }
    if (attributeInForce_) {
        sequence += selectGraphics(*attributeInForce_);
    }
    return sequence;
}

void TerminalRenderer::flush() {
    // The drawing goes out before the guard is told, so the published sequence describes a state
    // the terminal has already been sent. After restore() the sequence is empty, which replaces
    // the one published before.
    if (!pending_.empty()) {
        output_.writeToTerminal(pending_);
        pending_.clear();
    }
    std::string takeBack = takeBackSequence();
    if (takeBack != publishedTakeBack_) {
        guard_.setTakeBack(takeBack);
        publishedTakeBack_ = std::move(takeBack);
    }
}

}  // namespace talmerix

#include "console/TerminalRenderer.h"

#include <algorithm>

#include "console/Cp437.h"

namespace talmerix {

namespace {

constexpr std::string_view hideCursorSequence = "\033[?25l";
constexpr std::string_view showCursorSequence = "\033[?25h";
constexpr std::string_view clearSequence = "\033[H\033[2J";
// Index: moves down a row, scrolling the scroll region when on its bottom row.
constexpr std::string_view indexSequence = "\033D";

// SGR colour offsets of the palette's colours 0 to 7 (black, blue, green, cyan, red,
// magenta, brown, light grey); colours 8 to 15 are their bright forms.
constexpr int ansiColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int normalForeground = 30;
constexpr int brightForeground = 90;
constexpr int brightColours = 8;

std::string selectGraphics(CellAttribute attribute) {
    const int colour = attribute & foregroundBits;
    const int base = colour >= brightColours ? brightForeground : normalForeground;
    const int foreground = base + ansiColourOrder[colour % brightColours];
    std::string sequence = "\033[0;";
    if ((attribute & blinkBit) != 0) {
        sequence += "5;";
    }
    sequence += std::to_string(foreground) + ";40m";
    return sequence;
}

}  // namespace

TerminalRenderer::TerminalRenderer(Terminal& terminal, int rows, int columns)
    : terminal_(terminal), rows_(rows), columns_(columns) {}

void TerminalRenderer::takeOver() {
    if (takenOver_) {
        return;
    }
    takenOver_ = true;
    pending_ += hideCursorSequence;
    pending_ += "\033[1;" + std::to_string(rows_ - 1) + "r";
}

void TerminalRenderer::moveTo(ScreenPosition at) {
    const int column = std::min(at.column, columns_);
    pending_ += "\033[" + std::to_string(at.row) + ";" + std::to_string(column) + "H";
}

void TerminalRenderer::useAttribute(CellAttribute attribute) {
    if (attributeInForce_ == attribute) {
        return;
    }
    attributeInForce_ = attribute;
    pending_ += selectGraphics(attribute);
}

void TerminalRenderer::clear(CellAttribute attribute) {
    takeOver();
    useAttribute(attribute);
    pending_ += clearSequence;
}

void TerminalRenderer::writeText(ScreenPosition at, std::string_view bytes,
                                 CellAttribute attribute) {
    takeOver();
    moveTo(at);
    useAttribute(attribute);
    for (const char byte : bytes) {
        pending_ += cp437Glyph(static_cast<unsigned char>(byte));
    }
}

void TerminalRenderer::scrollWindowUp(CellAttribute attribute) {
    takeOver();
    moveTo(ScreenPosition{rows_ - 1, 1});
    useAttribute(attribute);
    pending_ += indexSequence;
}

void TerminalRenderer::showCursorAt(ScreenPosition at) {
    takeOver();
    moveTo(at);
    pending_ += showCursorSequence;
}

void TerminalRenderer::hideCursor() {
    takeOver();
    pending_ += hideCursorSequence;
}

void TerminalRenderer::placeCursor(ScreenPosition at) {
    takeOver();
    moveTo(at);
}

void TerminalRenderer::restore(std::optional<ScreenPosition> cursorAt) {
    if (takenOver_) {
        if (cursorAt) {
            moveTo(*cursorAt);
        }
        pending_ += terminalResetSequence;
        takenOver_ = false;
        attributeInForce_.reset();
    }
    flush();
}

void TerminalRenderer::flush() {
    if (pending_.empty()) {
        return;
    }
    terminal_.write(pending_);
    pending_.clear();
}

}  // namespace talmerix

#include "console/TextConsole.h"

#include <algorithm>

#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"
#include "text/TextBytes.h"

namespace talmerix {

namespace {

constexpr int highestColour = 31;

// The fit rule: an item that does not fit in the cells left starts on a new row, unless the
// print position is already at column 1. An empty item always fits.
bool needsLineEndFirst(std::size_t length, int column, int columns) {
    const int cellsLeft = std::max(columns - column + 1, 0);
    return column != 1 && length > static_cast<std::size_t>(cellsLeft);
}

}  // namespace

TextConsole::TextConsole(Terminal& terminal, StandardStreams& streams, TerminalGuard& guard)
    : terminal_(terminal),
      streams_(streams),
      guard_(guard),
      redirected_(streams.outputRedirected()),
      plainTextTerminal_(redirected_ && terminal.plainTextTerminal()),
      // Only text drawn on a terminal needs its character set, and asking for it reads the
      // locale, so a redirected run leaves it alone.
      glyphs_(redirected_ && !plainTextTerminal_ ? TerminalGlyphs() : TerminalGlyphs(terminal)),
      screen_(1, 1),
      renderer_(streams, guard, screen_.rows(), screen_.columns(), terminal.showsColour()),
      attribute_(cellAttribute(startColour)) {
    const TerminalSize size = terminal.size();
    screen_ = Screen(size.rows, size.columns);
    renderer_.resize(screen_.rows(), screen_.columns(), size.rows);
    renderer_.useGlyphs(glyphs_);
    screen_.setCursorVisible(false);
    if (!redirected_) {
        guard_.hold(terminalResetSequence);
    }
}

TextConsole::~TextConsole() {
    restoreTerminal();
}

void TextConsole::clearScreen() {
    screen_.clear(attribute_);
    if (redirected_) {
        terminal_.clearControllingTerminal();
    } else {
        renderer_.clear(attribute_);
    }
}

void TextConsole::setColour(int foreground) {
    if (foreground < 0 || foreground > highestColour) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    attribute_ = cellAttribute(foreground);
}

void TextConsole::printItem(std::string_view text) {
    print(text, ItemEnd::none);
}

void TextConsole::printLine(std::string_view text) {
    print(text, ItemEnd::lineEnd);
}

void TextConsole::print(std::string_view text, ItemEnd end) {
    if (redirected_) {
        printRedirected(text, end);
    } else {
        printOnScreen(text, end);
    }
}

std::string TextConsole::repeatChar(int count, char byte) {
    if (count < 0) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    return std::string(static_cast<std::size_t>(count), byte);
}

void TextConsole::flush() {
    if (!redirected_) {
        send();
    }
}

bool TextConsole::refresh() {
    if (redirected_ || directOutputGiven_) {
        return false;
    }
    if (guard_.changesWaiting()) {
        send();
    }
    return guard_.awaitsForeground();
}

void TextConsole::noticeResize() {
    if (redirected_ || !guard_.takeResize()) {
        return;
    }
    const TerminalSize size = terminal_.size();
    if (size.rows == screen_.rows() && size.columns == screen_.columns()) {
        return;
    }
    const int scrolledOff = screen_.resize(size.rows, size.columns, attribute_);
    if (handedOver_) {
        handedOver_->at.row = std::max(handedOver_->at.row - scrolledOff, 1);
        handedOver_->at.column = std::min(handedOver_->at.column, screen_.columns() + 1);
    }
    renderer_.resize(screen_.rows(), screen_.columns(), size.rows);
    redrawWanted_ = true;
}

void TextConsole::send() {
    guard_.waitForForeground();
    noticeResize();
    const bool continued = guard_.takeRedrawRequest();
    // After output the model does not hold, the screen is no longer the model's to draw.
    if ((continued || redrawWanted_) && !directOutputGiven_) {
        redrawWanted_ = false;
        renderer_.redraw(screen_);
        if (handedOver_) {
            renderer_.handOver(handedOver_->at, attribute_, handedOver_->cursor);
        }
    }
    if (directOutputGiven_) {
        renderer_.leaveFreshRow(std::nullopt);
    } else {
        renderer_.leaveFreshRow(screen_.freshRowBelowWritten());
    }
    renderer_.flush();
}

void TextConsole::lineEndOnScreen() {
    if (screen_.lineEnd(attribute_)) {
        renderer_.scrollWindowUp(attribute_);
    }
}

void TextConsole::printOnScreen(std::string_view text, ItemEnd end) {
    noticeResize();
    if (needsLineEndFirst(text.size(), screen_.printPosition().column, screen_.columns())) {
        lineEndOnScreen();
    }
    // Each piece that fits on one row goes to the terminal as one run of glyphs.
    while (!text.empty()) {
        if (screen_.pastTheEnd()) {
            lineEndOnScreen();
        }
        const ScreenPosition start = screen_.printPosition();
        const auto piece = text.substr(0, static_cast<std::size_t>(screen_.cellsLeftInRow()));
        for (const char byte : piece) {
            screen_.place(static_cast<unsigned char>(byte), attribute_);
        }
        renderer_.writeText(start, piece, attribute_);
        text.remove_prefix(piece.size());
    }
    if (end == ItemEnd::lineEnd) {
        lineEndOnScreen();
    }
}

void TextConsole::printRedirected(std::string_view text, ItemEnd end) {
    std::string bytes;
    if (needsLineEndFirst(text.size(), redirectedColumn_, screen_.columns())) {
        bytes += textBytes::lineEnd;
        redirectedColumn_ = 1;
    }
    if (plainTextTerminal_) {
        for (const char byte : text) {
            bytes += glyphs_[static_cast<unsigned char>(byte)];
        }
    } else {
        bytes += text;
    }
    redirectedColumn_ += static_cast<int>(text.size());
    if (end == ItemEnd::lineEnd) {
        bytes += textBytes::lineEnd;
        redirectedColumn_ = 1;
    }
    if (!bytes.empty()) {
        streams_.writeOutput(bytes);
    }
}

void TextConsole::beforeCommand() {
    screen_.setCursorVisible(true);
    if (redirected_) {
        return;
    }
    handedOver_ = HandOver{screen_.printPosition(), HandedCursor::shown};
    renderer_.handOver(handedOver_->at, attribute_, handedOver_->cursor);
    send();
}

void TextConsole::afterCommand() {
    screen_.setCursorVisible(false);
    if (redirected_) {
        return;
    }
    handedOver_.reset();
    renderer_.holdScreen();
    send();
}

void TextConsole::prepareForDirectOutput() {
    // A second report follows the first where that one ended.
    if (!redirected_ && !directOutputGiven_) {
        handedOver_ = HandOver{screen_.printPosition(), HandedCursor::keptHidden};
        renderer_.handOver(handedOver_->at, attribute_, handedOver_->cursor);
        send();
    }
    directOutputGiven_ = true;
    if (!redirected_) {
        renderer_.leaveFreshRow(std::nullopt);
        renderer_.flush();
    }
}

void TextConsole::redrawWithDirectOutput(std::string_view directOutput) {
    if (redirected_ || !handedOver_) {
        return;
    }
    guard_.waitForForeground();
    noticeResize();
    if (!guard_.takeRedrawRequest() && !redrawWanted_) {
        return;
    }
    redrawWanted_ = false;
    Screen shown = screen_;
    shown.setPrintPosition(handedOver_->at);
    shown.placeTerminalOutput(directOutput, attribute_);
    renderer_.redraw(shown);
    renderer_.handOver(shown.printPosition(), attribute_, handedOver_->cursor);
    renderer_.flush();
}

void TextConsole::restoreTerminal() {
    screen_.setCursorVisible(true);
    if (redirected_) {
        return;
    }
    // After direct output the cursor already stands after that output.
    std::optional<ScreenPosition> cursorAt;
    if (!directOutputGiven_) {
        cursorAt = screen_.freshRowBelowWritten();
    }
    guard_.waitForForeground();
    renderer_.restore(cursorAt);
    guard_.release();
}

}  // namespace talmerix

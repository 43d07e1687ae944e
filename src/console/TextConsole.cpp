/*
 * Printing takes one of two paths, chosen once at construction: redirected text goes to the
 * printer, while terminal text is placed in the screen model and then passed to the renderer. The
 * model decides where text lands and when the window scrolls, and the renderer repeats that, so
 * both must be updated together.
 */
#include "console/TextConsole.h"

#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {

namespace {

constexpr int highestColour = 31;

}  // namespace

// Members are initialised in declaration order, and later ones use redirected_,
// plainTextTerminal_, glyphs_ and screen_.
TextConsole::TextConsole(Terminal& terminal, StandardStreams& streams, TerminalGuard& guard)
    : terminal_(terminal),
      guard_(guard),
      redirected_(streams.outputRedirected()),
      plainTextTerminal_(redirected_ && terminal.plainTextTerminal()),
      // Only text drawn on a terminal needs its character set, and asking for it reads the
      // locale, so a redirected run leaves it alone.
      glyphs_(redirected_ && !plainTextTerminal_ ? TerminalGlyphs() : TerminalGlyphs(terminal)),
      redirectedPrinter_(streams, plainTextTerminal_ ? &glyphs_ : nullptr),
      screen_(1, 1),
      renderer_(streams, guard, screen_.rows(), screen_.columns(), terminal.showsColour()),
      attribute_(cellAttribute(startColour)) {
    const TerminalSize size = terminal.size();
    // The 1 by 1 screen was a placeholder; the renderer has to learn the real size too.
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
    // Reached only with a colour in range, so a refused one leaves the old attribute in force.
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
        redirectedPrinter_.print(text, end, screen_.columns());
    } else {
        printOnScreen(text, end);
    }
}

std::string TextConsole::repeatChar(int count, char byte) {
    if (count < 0) {
        raiseError(errorNumber::illegalFunctionCall);
    }
    // A negative count would turn into a huge size in this cast.
    return std::string(static_cast<std::size_t>(count), byte);
}

void TextConsole::lineEndOnScreen() {
    if (screen_.lineEnd(attribute_)) {
        renderer_.scrollWindowUp(attribute_);
    }
}

void TextConsole::printOnScreen(std::string_view text, ItemEnd end) {
    // Comes first because a resize can change both the column and the width tested next.
    noticeResize();
    if (needsLineEndFirst(text.size(), screen_.printPosition().column, screen_.columns())) {
        lineEndOnScreen();
    }
    // Each piece that fits on one row goes to the terminal as one run of glyphs.
    while (!text.empty()) {
        // A full row is ended only when more text follows. With 80 columns, 200 bytes from column
        // 1 go out as 80, 80 and 40.
        if (screen_.pastTheEnd()) {
            lineEndOnScreen();
        }
        // Taken before place() advances the print position.
        const ScreenPosition start = screen_.printPosition();
        const auto piece = text.substr(0, static_cast<std::size_t>(screen_.cellsLeftInRow()));
        for (const char byte : piece) {
            screen_.place(static_cast<unsigned char>(byte), attribute_);
        }
        renderer_.writeText(start, piece, attribute_);
        text.remove_prefix(piece.size());
    }
    // Also reached for empty text, which then gives just the line end.
    if (end == ItemEnd::lineEnd) {
        lineEndOnScreen();
    }
}

}  // namespace talmerix

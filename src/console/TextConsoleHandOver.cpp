// Handing the terminal over: to a command, to output that bypasses the console (a report), and
// back to the shell at the end of the run.
#include "console/TextConsole.h"

#include <optional>

namespace talmerix {

void TextConsole::beforeCommand() {
    screen_.setCursorVisible(true);
    if (redirected_) {
        redirectedPrinter_.send();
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
    redirectedPrinter_.send();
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

void TextConsole::restoreTerminal() {
    screen_.setCursorVisible(true);
    if (redirected_) {
        redirectedPrinter_.send();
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

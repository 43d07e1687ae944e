// Drawing the screen again: after a stop and continue, a return to the foreground or a change of
// the window's size, and sending what is held.
#include "console/TextConsole.h"

#include <algorithm>
#include <optional>

namespace talmerix {

void TextConsole::flush() {
    if (redirected_) {
        redirectedPrinter_.send();
    } else {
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

}  // namespace talmerix

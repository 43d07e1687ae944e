/*
 * Shows a run's banner, progress line and closing block through the shared text console, setting
 * each colour before the text it applies to, since the console stamps its current colour on what
 * is printed afterwards.
 */
#include "console/ConsoleTranscript.h"

namespace talmerix {

namespace {

namespace colour {
constexpr int lightGrey = 7;
constexpr int lightBlue = 9;
constexpr int lightGreen = 10;
constexpr int yellow = 14;
constexpr int brightWhite = 15;
// 30 is 14 + 16: the remainder mod 16 is the yellow above, and 16 or more adds blink.
constexpr int blinkingYellow = 30;
}  // namespace colour

constexpr int ruleLength = 79;
constexpr char doubleHorizontalLine = '\xCD';
constexpr int emptyLinesAfterCreated = 4;

}  // namespace

void ConsoleTranscript::showBanner() {
    const std::string rule = TextConsole::repeatChar(ruleLength, doubleHorizontalLine);
    console_.clearScreen();
    console_.setColour(colour::lightGreen);
    // No line end follows the rule: on an 80 column screen its 79 bytes leave one cell, so the
    // title does not fit and the console starts it on a new row.
    console_.printItem(rule);
    console_.setColour(colour::yellow);
    console_.printLine(transcriptText::title);
    console_.setColour(colour::lightBlue);
    console_.printLine(transcriptText::notice);
    console_.setColour(colour::lightGreen);
    console_.printItem(rule);
    console_.setColour(colour::brightWhite);
    console_.flush();
}

void ConsoleTranscript::showProgress() {
    console_.setColour(colour::blinkingYellow);
    console_.printLine(transcriptText::progress);
    console_.setColour(colour::lightGrey);
    console_.flush();
}

void ConsoleTranscript::showClosing() {
    console_.setColour(colour::brightWhite);
    console_.printLine("");
    console_.printLine(transcriptText::created);
    for (int line = 0; line < emptyLinesAfterCreated; ++line) {
        console_.printLine("");
    }
    for (const std::string_view line : transcriptText::thankYou) {
        console_.printLine(line);
    }
    console_.setColour(colour::lightGrey);
    console_.flush();
}

}  // namespace talmerix

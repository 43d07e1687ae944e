#include "console/ConsoleTranscript.h"

namespace talmerix {

namespace {

namespace colour {
constexpr int lightGrey = 7;
constexpr int lightBlue = 9;
constexpr int lightGreen = 10;
constexpr int yellow = 14;
constexpr int brightWhite = 15;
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
    console_.printItem(rule, false);
    console_.setColour(colour::yellow);
    console_.printItem(transcriptText::title, true);
    console_.setColour(colour::lightBlue);
    console_.printItem(transcriptText::notice, true);
    console_.setColour(colour::lightGreen);
    console_.printItem(rule, false);
    console_.setColour(colour::brightWhite);
    console_.flush();
}

void ConsoleTranscript::showProgress() {
    console_.setColour(colour::blinkingYellow);
    console_.printItem(transcriptText::progress, true);
    console_.setColour(colour::lightGrey);
    console_.flush();
}

void ConsoleTranscript::showClosing() {
    console_.setColour(colour::brightWhite);
    console_.printItem("", true);
    console_.printItem(transcriptText::created, true);
    for (int line = 0; line < emptyLinesAfterCreated; ++line) {
        console_.printItem("", true);
    }
    for (const std::string_view line : transcriptText::thankYou) {
        console_.printItem(line, true);
    }
    console_.setColour(colour::lightGrey);
    console_.flush();
}

}  // namespace talmerix

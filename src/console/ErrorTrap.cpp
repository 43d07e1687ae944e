#include "console/ErrorTrap.h"

#include <chrono>
#include <string_view>

#include "errors/ErrorNumbers.h"
#include "errors/MessageTable.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

using textBytes::lineEnd;
constexpr int systemFailureExitStatus = 255;

// Before the key wait, so that a key already on its way counts among those typed before.
// Short, because a stop during it goes unseen by the key wait, which draws the screen again
// after a stop.
constexpr std::chrono::milliseconds keyPromptPause{1};

// Four digits, highest first, leading zeros kept: 0x01A2 passes the shifts 12, 8, 4 and 0 as 0, 1,
// A, 2.
void appendHex(std::string& text, std::uint16_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += digits[(value >> shift) & 0xF];
    }
}

}  // namespace

ErrorTrap::ErrorTrap(StandardStreams& streams, Clock& clock) : streams_(streams), clock_(clock) {}

void ErrorTrap::setEndHooks(EndHooks hooks) {
    hooks_ = std::move(hooks);
}

void ErrorTrap::armTrap() {
    armed_ = true;
}

bool ErrorTrap::take(const RunError& error) {
    lastErrorNumber_ = error.number();
    if (!armed_ || beingHandled_ || error.number() < 1 ||
        error.number() > errorNumber::highestNumbered) {
        return false;
    }
    beingHandled_ = true;
    takenError_ = error;
    return true;
}

bool ErrorTrap::conversionCutShort() const {
    return takenError_ && takenError_->number() != errorNumber::inputPastEndOfFile;
}

std::string ErrorTrap::fatalReport(int number, CodePlace place) {
    std::string report(lineEnd);
    report += messageText(number);
    if (!isSystemFailure(number)) {
        report += reportText::in;
        report += reportText::line;
        report += reportText::noLineNumberIn;
        report += reportText::module;
        report += reportText::moduleName;
        report += reportText::atAddress;
        appendHex(report, place.segment);
        report += ':';
        appendHex(report, place.offset);
    }
    report += lineEnd;
    return report;
}

int ErrorTrap::exitStatusOf(int number) {
    return isSystemFailure(number) ? systemFailureExitStatus : number;
}

int ErrorTrap::endProgram() {
    lastErrorNumber_ = 0;
    return endProcess();
}

int ErrorTrap::endWithReport(const RunError& raised) {
    // With error 61 taken and 57 raised afterwards, 61 is reported; had the taken one been the end
    // of the data, 57 would be.
    const RunError& reported = conversionCutShort() ? *takenError_ : raised;
    lastErrorNumber_ = reported.number();
    writeReport(reported);
    return endProcess();
}

void ErrorTrap::writeReport(const RunError& error) {
    if (!firstReported_) {
        firstReported_ = error;
    }
    if (hooks_.prepareDirectOutput) {
        hooks_.prepareDirectOutput();
    }
    const std::string report = fatalReport(error.number(), error.place());
    directOutput_ += report;
    streams_.writeOutput(report);
}

int ErrorTrap::endProcess() {
    // A file that fails to close gets a report of its own and is dropped, so this ends.
    for (;;) {
        beingHandled_ = true;
        try {
            if (hooks_.closeAllFiles) {
                hooks_.closeAllFiles();
            }
            break;
        } catch (const RunError& error) {
            lastErrorNumber_ = error.number();
            writeReport(error);
        }
    }
    // Nothing touches the folder from here on; a run left waiting for a key must not keep
    // the next one out.
    if (hooks_.releaseFolder) {
        hooks_.releaseFolder();
    }
    if (!isSystemFailure(lastErrorNumber_)) {
        if (lastErrorNumber_ != 0 && !streams_.inputRedirected() && !streams_.outputRedirected()) {
            showKeyPrompt();
        }
    }
    if (hooks_.restorePlatform) {
        hooks_.restorePlatform();
    }
    return firstReported_ ? exitStatusOf(firstReported_->number()) : 0;
}

void ErrorTrap::showKeyPrompt() {
    std::string prompt(lineEnd);
    prompt += reportText::keyPrompt;
    // Added before the wait so that a redraw brings back the report and the prompt together.
    directOutput_ += prompt;
    streams_.writeOutput(prompt);
    clock_.pause(keyPromptPause);
    while (streams_.waitForFreshKey() == KeyWait::interrupted) {
        if (hooks_.redrawWithDirectOutput) {
            hooks_.redrawWithDirectOutput(directOutput_);
        }
    }
    streams_.writeOutput(lineEnd);
}

}  // namespace talmerix

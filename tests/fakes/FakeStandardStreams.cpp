/*
 * Answers stream calls from fields the test sets and appends what is written to strings it can
 * inspect.
 */
#include "fakes/FakeStandardStreams.h"

namespace talmerix {

bool FakeStandardStreams::inputRedirected() {
    return inputIsRedirected;
}

bool FakeStandardStreams::outputRedirected() {
    return outputIsRedirected;
}

void FakeStandardStreams::writeOutput(std::string_view bytes) {
    output.append(bytes);
    ++outputWrites;
}

void FakeStandardStreams::writeToTerminal(std::string_view bytes) {
    terminalOutput.append(bytes);
    ++terminalWrites;
}

KeyWait FakeStandardStreams::waitForFreshKey() {
    ++keyWaits;
    // With interruptedWaits at 2, two waits report interrupted and the third a key.
    if (interruptedWaits > 0) {
        --interruptedWaits;
        return KeyWait::interrupted;
    }
    return KeyWait::keyPressed;
}

}  // namespace talmerix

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
}

KeyWait FakeStandardStreams::waitForFreshKey() {
    ++keyWaits;
    if (interruptedWaits > 0) {
        --interruptedWaits;
        return KeyWait::interrupted;
    }
    return KeyWait::keyPressed;
}

}  // namespace talmerix

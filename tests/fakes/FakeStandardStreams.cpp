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

void FakeStandardStreams::waitForFreshKey() {
    ++keyWaits;
}

}  // namespace talmerix

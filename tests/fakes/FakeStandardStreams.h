#pragma once

#include <string>
#include <string_view>

#include "platform/StandardStreams.h"

namespace talmerix {

// Standard streams held in memory: the redirection flags are set by the test, everything
// written is kept in output, and every key wait is counted.
class FakeStandardStreams final : public StandardStreams {
public:
    bool inputIsRedirected = false;
    bool outputIsRedirected = false;
    std::string output;
    std::string errorOutput;
    int keyWaits = 0;
    int interruptedWaits = 0;  // the first key waits that a signal ends

    bool inputRedirected() override;
    bool outputRedirected() override;
    void writeOutput(std::string_view bytes) override;
    void writeErrorOutput(std::string_view bytes) override { errorOutput += bytes; }
    KeyWait waitForFreshKey() override;
};

}  // namespace talmerix

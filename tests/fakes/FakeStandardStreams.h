#pragma once

#include <string>
#include <string_view>

#include "platform/StandardStreams.h"

namespace talmerix {

// Standard streams held in memory: the redirection flags are set by the test, everything
// written is kept (what draws the terminal apart, each write to either counted), and every key
// wait is counted.
class FakeStandardStreams final : public StandardStreams {
public:
    bool inputIsRedirected = false;
    bool outputIsRedirected = false;
    std::string output;
    int outputWrites = 0;
    std::string errorOutput;
    std::string terminalOutput;
    int terminalWrites = 0;
    int keyWaits = 0;
    int interruptedWaits = 0;  // the first key waits that a signal ends
    bool outputEnded = false;

    bool inputRedirected() override;
    bool outputRedirected() override;
    void writeOutput(std::string_view bytes) override;
    void writeErrorOutput(std::string_view bytes) override { errorOutput += bytes; }
    void endOutputBeforeErrorLine() override { outputEnded = true; }
    void writeToTerminal(std::string_view bytes) override;
    KeyWait waitForFreshKey() override;
};

}  // namespace talmerix

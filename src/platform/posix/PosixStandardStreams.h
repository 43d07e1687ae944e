#pragma once

#include <string_view>

#include "platform/StandardStreams.h"

namespace talmerix {

// StandardStreams over descriptors 0, 1 and 2. Whether input and output are terminals is read
// once, when the object is made; output on a terminal that cannot place text (TERM=dumb)
// counts as redirected. A write to a pipe or socket blocks SIGPIPE for its length, so a closed
// pipe on standard output only makes the write fail; no process-wide setting is changed.
// Files, devices and terminals cannot raise it, and their writes go out without the block.
class PosixStandardStreams final : public StandardStreams {
public:
    PosixStandardStreams();

    bool inputRedirected() override { return inputRedirected_; }
    bool outputRedirected() override { return outputRedirected_; }
    void writeOutput(std::string_view bytes) override;
    void writeErrorOutput(std::string_view bytes) override;
    void endOutputBeforeErrorLine() override;
    // Without the SIGPIPE block: the output is a terminal.
    void writeToTerminal(std::string_view bytes) override;
    // On a terminal: one key press, read as waitForFreshKeyPress reads it.
    KeyWait waitForFreshKey() override;

private:
    bool inputRedirected_;
    bool outputRedirected_;
    bool outputToPipe_;
    bool outputShielded_;
    bool errorOutputShielded_;
};

}  // namespace talmerix

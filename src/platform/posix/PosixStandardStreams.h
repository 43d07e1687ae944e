#pragma once

#include <string_view>

#include "platform/StandardStreams.h"

namespace talmerix {

// StandardStreams over descriptors 0, 1 and 2. Whether input and output are terminals is read
// once, when the object is made; output on a terminal that cannot place text (TERM=dumb)
// counts as redirected. A write blocks SIGPIPE for its length, so a closed
// pipe on standard output only makes the write fail; no process-wide setting is changed.
class PosixStandardStreams final : public StandardStreams {
public:
    PosixStandardStreams();

    bool inputRedirected() override { return inputRedirected_; }
    bool outputRedirected() override { return outputRedirected_; }
    void writeOutput(std::string_view bytes) override;
    void writeErrorOutput(std::string_view bytes) override;
    // On a terminal: drops the keys typed so far and reads one byte with echo and line editing
    // off; Ctrl-C then counts as a key. A signal handled meanwhile ends the wait. The rest of a key that sends several bytes is read
    // and dropped. The terminal settings are put back as found.
    KeyWait waitForFreshKey() override;

private:
    bool inputRedirected_;
    bool outputRedirected_;
};

}  // namespace talmerix

#pragma once

#include <string_view>

#include "platform/StandardStreams.h"
#include "platform/windows/ConsoleCalls.h"
#include "platform/windows/SequencePlayer.h"

namespace talmerix {

// StandardStreams over the process's standard handles. A handle counts as redirected when it
// is no console handle (GetConsoleMode fails), read once, when the object is made.
class WindowsStandardStreams final : public StandardStreams {
public:
    WindowsStandardStreams();

    bool inputRedirected() override { return inputRedirected_; }
    bool outputRedirected() override { return outputRedirected_; }
    // On a console, as UTF-16 through WriteConsoleW; elsewhere the bytes as they are.
    void writeOutput(std::string_view bytes) override;
    void writeErrorOutput(std::string_view bytes) override;
    // A console shows the lines of both streams in the order they come.
    void endOutputBeforeErrorLine() override {}
    // On a console, the sequences are played through the console's own calls and the glyphs
    // go out as UTF-16 through WriteConsoleW, whatever the console's code page.
    void writeToTerminal(std::string_view bytes) override;
    // Drops the console input typed so far and waits for one key press (answersKeyWait);
    // nothing is echoed, Ctrl-C counts as a key, and the input after the key is left unread.
    KeyWait waitForFreshKey() override;

private:
    bool inputRedirected_;
    bool outputRedirected_;
    ConsoleCalls calls_;
    SequencePlayer player_;  // keeps the scroll region and the saved cursor between writes
};

// Whether the handle is a console's (its mode can be read).
bool isConsoleHandle(void* handle);

}  // namespace talmerix

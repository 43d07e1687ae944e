#pragma once

#include <string_view>

namespace talmerix {

enum class KeyWait {
    keyPressed,
    // A signal came first, a stop and continue among them: the caller may draw its screen
    // again and wait anew.
    interrupted,
};

// Standard input and output as the program sees them: whether each is the terminal, byte
// output as text and as drawing on the terminal, and one key press from the terminal.
class StandardStreams {
public:
    virtual ~StandardStreams() = default;

    // A file, a pipe or a device other than a terminal counts as redirected; so does output
    // to a terminal that cannot place text.
    virtual bool inputRedirected() = 0;
    virtual bool outputRedirected() = 0;
    // Writes the bytes to standard output as they are, retrying partial writes; a failure
    // is ignored, since there is nowhere left to report it.
    virtual void writeOutput(std::string_view bytes) = 0;
    // The same for standard error. On a console that takes text in characters of its own,
    // both write UTF-8 text as those characters.
    virtual void writeErrorOutput(std::string_view bytes) = 0;
    // Once all output is written, before a last line on standard error: where standard error
    // is a terminal and standard output a pipe, whose reader may show that output on the same
    // terminal, it waits until the reader has taken all of it (a second at most), closes
    // standard output and gives the reader a moment to write, so the line comes below it.
    virtual void endOutputBeforeErrorLine() = 0;
    // Writes what draws the screen to standard output, when that is not redirected: text and
    // the control sequences of an ANSI terminal, which a console without them of its own
    // carries out through its calls. A failed write is tried a few more times, since these
    // bytes also give the terminal back; then it is ignored.
    virtual void writeToTerminal(std::string_view bytes) = 0;
    // Discards every key typed so far, then waits for one new key press, which is not echoed.
    virtual KeyWait waitForFreshKey() = 0;
};

}  // namespace talmerix

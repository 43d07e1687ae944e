#pragma once

#include <string_view>

namespace talmerix {

struct TerminalSize {
    int columns;
    int rows;
};

// The terminal the program runs on: standard output when that is a terminal, and the
// controlling terminal for what must reach the user's screen even when output is redirected.
// Nothing here reads the terminal's input, which belongs to the shell once the program ends.
class Terminal {
public:
    virtual ~Terminal() = default;

    // Whether standard output is a terminal.
    virtual bool isTerminal() = 0;
    // The window size in character cells; 80 by 25 when it cannot be read.
    virtual TerminalSize size() = 0;
    // False when the user asks for no colour: NO_COLOR is set and not empty.
    virtual bool showsColour() = 0;
    // Writes all bytes to standard output; a failure is ignored.
    virtual void write(std::string_view bytes) = 0;
    // Clears the screen of the controlling terminal, when there is one.
    virtual void clearControllingTerminal() = 0;
};

}  // namespace talmerix

#pragma once

#include <string>
#include <string_view>

namespace talmerix {

struct TerminalSize {
    int columns;
    int rows;
};

// What the program asks of the terminal it runs on, beyond the bytes it writes to standard
// output (StandardStreams): its size, whether it shows colour, its characters, and the
// controlling terminal
// for what must reach the user's screen even when output is redirected. Nothing here reads
// the terminal's input, which belongs to the shell once the program ends.
class Terminal {
public:
    virtual ~Terminal() = default;

    // The window size in character cells; 80 by 25 when it cannot be read.
    virtual TerminalSize size() = 0;
    // False when the user asks for no colour: NO_COLOR is set and not empty.
    virtual bool showsColour() = 0;
    // Clears the screen of the controlling terminal, when there is one.
    virtual void clearControllingTerminal() = 0;
    // The bytes that show one character, given as UTF-8, on the terminal: itself where the
    // terminal takes UTF-8, else the character in the terminal's own character set; empty
    // when that set has none.
    virtual std::string characterBytes(std::string_view utf8Character) = 0;
    // Whether standard output is a terminal that cannot place text (TERM=dumb): it gets the
    // transcript as plain text, as a file does, but in characters it shows.
    virtual bool plainTextTerminal() = 0;
};

}  // namespace talmerix

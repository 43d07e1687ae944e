#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace talmerix {

struct TerminalSize {
    int columns;
    int rows;
};

// The terminal the program runs on: standard output when that is a terminal, and the
// controlling terminal for what must reach the user's screen even when output is redirected.
class Terminal {
public:
    virtual ~Terminal() = default;

    // Whether standard output is a terminal.
    virtual bool isTerminal() = 0;
    // The window size in character cells; 80 by 25 when it cannot be read.
    virtual TerminalSize size() = 0;
    // Writes all bytes to standard output; a failure is ignored.
    virtual void write(std::string_view bytes) = 0;
    // The cursor position (row, column), 1-based, as the terminal reports it; nullopt when
    // there is no controlling terminal or it does not answer in time. Input waiting before
    // the query is dropped, and so is a late answer to an earlier query.
    virtual std::optional<std::pair<int, int>> queryCursorPosition() = 0;
    // When a cursor query went unanswered, waits briefly for its late answer and drops it, so
    // that it reaches no one who reads the terminal later.
    virtual void discardLateAnswer() {}
    // Clears the screen of the controlling terminal, when there is one.
    virtual void clearControllingTerminal() = 0;
};

}  // namespace talmerix

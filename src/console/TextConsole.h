#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/CommandConsole.h"
#include "console/FitRule.h"
#include "console/RedirectedPrinter.h"
#include "console/Screen.h"
#include "console/TerminalRenderer.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
#include "platform/TerminalGuard.h"

namespace talmerix {

// The program's text console: a screen the size the terminal has, a foreground
// colour (0 to 31, 16 and up blinking) and a print position. Printed items follow the fit
// rule: an item that does not fit in the rest of the row starts on the next row, unless the
// row is still empty. When standard output is redirected, printed text goes there instead,
// with CR LF line ends and no colours, and the terminal is left alone but for clearScreen.
// On a terminal the guard holds it from construction until restoreTerminal().
// Output, to the terminal or redirected, is held until flush(), beforeCommand(),
// prepareForDirectOutput() or restoreTerminal().
// When the terminal's window changes size, the screen is fitted to it before the next item and
// drawn again; after a stop and continue it is drawn again at the next chance.
// Where each part is: TextConsole.cpp writes the screen, TextConsoleHandOver.cpp hands the
// terminal to commands and reports and gives it back at the end, TextConsoleRedraw.cpp draws
// it again after a stop, a return to the foreground or a resize, and RedirectedPrinter prints
// when standard output is redirected.
class TextConsole : public CommandConsole {
public:
    TextConsole(Terminal& terminal, StandardStreams& streams, TerminalGuard& guard);
    ~TextConsole() override;
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;

    // Blanks the whole screen in the current colour; the print position goes to row 1, column 1.
    void clearScreen();
    // Raises error 5 for a foreground outside 0 to 31.
    void setColour(int foreground);
    // Prints the text at the print position by the fit rule.
    void printItem(std::string_view text);
    // printItem, then one line end.
    void printLine(std::string_view text);
    // count copies of the byte; raises error 5 for a negative count.
    static std::string repeatChar(int count, char byte);
    // Sends everything held to the terminal or the redirected output.
    void flush();
    // Draws the screen again when a continue, a resize or the return to the foreground after
    // a stop asks for it; costs next to nothing when none does, so a long loop may call it now
    // and then. Answers whether the terminal still waits to be taken again.
    bool refresh() override;

    // Shows the cursor at the print position for the time of a command, with the colour in
    // force and the whole screen scrolling.
    void beforeCommand() override;
    // Hides the cursor and confines scrolling to the text window again; the print position
    // stays where it was, past the end of a row included.
    void afterCommand() override;
    // Before output that bypasses the console: all held output is sent, the terminal's cursor
    // stands at the print position, the colour in force is set and the whole screen scrolls.
    // Later calls leave the cursor where the earlier output left it.
    void prepareForDirectOutput();
    // After a stop and continue or a resize since direct output was given: the whole screen
    // again, with that output in place as it stands from where it began.
    void redrawWithDirectOutput(std::string_view directOutput);
    // Shows the cursor and resets the terminal's attributes and scroll region, the cursor on a
    // fresh row below all the program wrote, or after direct output. Called at every end of
    // the run; calling it again changes nothing.
    void restoreTerminal();

    const Screen& screen() const { return screen_; }

private:
    void print(std::string_view text, ItemEnd end);
    void printOnScreen(std::string_view text, ItemEnd end);
    void lineEndOnScreen();
    // Fits the screen to the terminal's new size when the window changed.
    void noticeResize();
    // Sends what is held once the program is in the foreground, after drawing the whole screen
    // again when a stop and continue has taken the terminal away.
    void send();

    Terminal& terminal_;
    TerminalGuard& guard_;
    bool redirected_;
    // Standard output is a terminal all the same, which gets the text in its own characters.
    bool plainTextTerminal_;
    TerminalGlyphs glyphs_;
    RedirectedPrinter redirectedPrinter_;
    Screen screen_;
    TerminalRenderer renderer_;
    CellAttribute attribute_;
    // Where the terminal's cursor stands for output that is not the program's, while it has it.
    struct HandOver {
        ScreenPosition at;
        HandedCursor cursor;
    };
    std::optional<HandOver> handedOver_;
    bool directOutputGiven_ = false;
    bool redrawWanted_ = false;
};

}  // namespace talmerix

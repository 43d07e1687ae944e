#pragma once

#include <string_view>

namespace talmerix {

// Keeps the terminal on standard output recoverable while the program holds it. Whatever ends
// the process from outside first gives the terminal back: the give-back bytes are written and
// the settings found by hold() are put back. Where the platform can stop a process, a stop
// gives the terminal back the same way and stops the program's whole process group; continuing
// takes it again with the settings in force before the stop and the take-back bytes, and asks
// the program to draw its screen anew. A change of the window's size is noted for the program.
// Stops, continues and resizes cut short what the program waits for, so that it can draw at once.
class TerminalGuard {
public:
    virtual ~TerminalGuard() = default;

    // Records the terminal's settings, switches echo off and starts guarding.
    virtual void hold(std::string_view giveBack) = 0;
    // The bytes that put the program's own cursor, colour and scroll region back after a stop;
    // replaced whenever those change. At most takeBackRoom bytes are kept.
    virtual void setTakeBack(std::string_view takeBack) = 0;
    // The bytes that, after the give-back bytes, take the cursor to a fresh row below what the
    // program wrote, when a signal ends the process; replaced whenever that row changes. At
    // most takeBackRoom bytes are kept.
    virtual void setFreshRow(std::string_view freshRow) = 0;
    // Whether the terminal was taken again after a stop since the last call.
    virtual bool takeRedrawRequest() = 0;
    // Whether the terminal's window changed its size since the last call.
    virtual bool takeResize() = 0;
    // Whether either of the two above would answer true, or the program is in the foreground
    // again after a stop gave the terminal back; cheap enough to ask at any moment. While the
    // terminal is given back and the program runs in the background it answers false.
    virtual bool changesWaiting() const = 0;
    // Whether a stop gave the terminal back and the program, continued in the background, has not
    // taken it again: fg of a job that is running sends no signal, so the program asks
    // changesWaiting() now and then until it is in the foreground again.
    virtual bool awaitsForeground() const = 0;
    // Returns once the program may write to the terminal: where the platform has job control,
    // a program in the background stops until it is continued in the foreground. A terminal
    // given back at a stop is then taken again, which asks for a redraw.
    virtual void waitForForeground() = 0;
    // Stops guarding and puts back the settings recorded by hold(); calling it again changes
    // nothing.
    virtual void release() = 0;

    static constexpr std::size_t takeBackRoom = 128;
};

}  // namespace talmerix

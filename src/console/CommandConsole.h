#pragma once

namespace talmerix {

// What the console does around a command run by the command interpreter: the cursor is shown
// at the print position while the command runs. The interpreter's messages go to the null
// device, so the print position afterwards is the one before.
class CommandConsole {
public:
    virtual ~CommandConsole() = default;
    virtual void beforeCommand() = 0;
    virtual void afterCommand() = 0;
    // While the command runs, whenever the wait for it is cut short: the screen is drawn
    // again when a continue or a resize asks for it. Answers whether it wants to be asked
    // again soon though no signal comes: the terminal was given back at a stop and the
    // program has not been in the foreground since.
    virtual bool refresh() = 0;
};

}  // namespace talmerix

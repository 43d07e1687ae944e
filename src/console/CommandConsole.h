#pragma once

namespace talmerix {

// What the console does around a command run by the command interpreter: the cursor is shown
// at the print position while the command runs, and afterwards the print position is taken
// from wherever the command left the cursor.
class CommandConsole {
public:
    virtual ~CommandConsole() = default;
    virtual void beforeCommand() = 0;
    virtual void afterCommand() = 0;
};

}  // namespace talmerix

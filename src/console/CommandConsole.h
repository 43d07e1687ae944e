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
};

}  // namespace talmerix

#pragma once

#include <string_view>

#include "platform/Terminal.h"

namespace talmerix {

// Terminal over descriptor 1 and /dev/tty. A controlling terminal that cannot place text
// (TERM=dumb) is never cleared.
class PosixTerminal final : public Terminal {
public:
    TerminalSize size() override;
    bool showsColour() override;
    void clearControllingTerminal() override;
    // By the locale's character set.
    std::string characterBytes(std::string_view utf8Character) override;
    bool plainTextTerminal() override;
};

}  // namespace talmerix

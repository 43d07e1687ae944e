#pragma once

#include <string_view>

#include "platform/Terminal.h"

namespace talmerix {

// Terminal over descriptor 1 and /dev/tty.
class PosixTerminal final : public Terminal {
public:
    bool isTerminal() override;
    TerminalSize size() override;
    void write(std::string_view bytes) override;
    void clearControllingTerminal() override;
};

}  // namespace talmerix

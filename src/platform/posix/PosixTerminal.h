#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "platform/Terminal.h"

namespace talmerix {

// Terminal over descriptor 1 and /dev/tty. The cursor query switches the controlling terminal
// to raw input for its short wait and puts the settings back as found. After a query that went
// unanswered, the next query and discardLateAnswer() first wait that long for the late answer.
class PosixTerminal final : public Terminal {
public:
    bool isTerminal() override;
    TerminalSize size() override;
    void write(std::string_view bytes) override;
    std::optional<std::pair<int, int>> queryCursorPosition() override;
    void discardLateAnswer() override;
    void clearControllingTerminal() override;

private:
    bool answerOverdue_ = false;
};

// The (row, column) of the first complete cursor report "ESC [ row ; column R" in the bytes
// received; anything else among them (keys typed meanwhile) is passed over.
std::optional<std::pair<int, int>> parseCursorReport(std::string_view received);

}  // namespace talmerix

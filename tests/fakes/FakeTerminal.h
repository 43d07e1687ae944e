#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Terminal.h"

namespace talmerix {

// A terminal held in memory: everything written is kept, each write is counted, and cursor
// queries take their answers from the script in order (nullopt once it is used up).
class FakeTerminal final : public Terminal {
public:
    bool outputIsTerminal = false;
    TerminalSize windowSize{80, 25};
    std::string written;
    int writes = 0;
    std::deque<std::optional<std::pair<int, int>>> cursorAnswers;
    int cursorQueries = 0;
    int controllingTerminalClears = 0;
    int lateAnswerDiscards = 0;

    bool isTerminal() override { return outputIsTerminal; }
    TerminalSize size() override { return windowSize; }
    void write(std::string_view bytes) override;
    std::optional<std::pair<int, int>> queryCursorPosition() override;
    void discardLateAnswer() override { ++lateAnswerDiscards; }
    void clearControllingTerminal() override { ++controllingTerminalClears; }
};

}  // namespace talmerix

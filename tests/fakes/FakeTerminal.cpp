#include "fakes/FakeTerminal.h"

namespace talmerix {

void FakeTerminal::write(std::string_view bytes) {
    written.append(bytes);
    ++writes;
}

std::optional<std::pair<int, int>> FakeTerminal::queryCursorPosition() {
    ++cursorQueries;
    if (cursorAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = cursorAnswers.front();
    cursorAnswers.pop_front();
    return answer;
}

}  // namespace talmerix

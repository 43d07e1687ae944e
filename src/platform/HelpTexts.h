#pragma once

#include <string_view>

namespace talmerix {

// The parts of --help that describe this system: its fallback interpreter, what exit status 2
// and 255 cover here, and where its documentation is. Each system's folder defines them.
struct SystemHelpTexts {
    std::string_view interpreter;
    std::string_view statusTwo;
    std::string_view machinery;
    std::string_view documentation;
};

extern const SystemHelpTexts systemHelpTexts;

}  // namespace talmerix

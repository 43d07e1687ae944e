#pragma once

#include <cstdlib>
#include <cstring>

namespace talmerix {

// Whether the environment variable is set and not empty, as NO_COLOR is read.
inline bool environmentFlagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// TERM=dumb: a terminal that cannot place text, which gets plain bytes as a file does.
inline bool terminalIsDumb() {
    const char* type = std::getenv("TERM");
    return type != nullptr && std::strcmp(type, "dumb") == 0;
}

}  // namespace talmerix

#pragma once

#include <cstdio>
#include <cstdlib>

namespace talmerix {

// Ends the fuzzer run with a finding when an invariant does not hold.
inline void require(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

}  // namespace talmerix

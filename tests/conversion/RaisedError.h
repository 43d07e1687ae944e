#pragma once

#include "errors/RunError.h"

namespace talmerix {

// The number of the run-time error that the action raises, or 0 when it raises none.
template <typename Action>
int raisedError(Action&& action) {
    try {
        action();
    } catch (const RunError& error) {
        return error.number();
    }
    return 0;
}

}  // namespace talmerix

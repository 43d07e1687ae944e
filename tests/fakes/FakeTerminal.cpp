/*
 * Appends written bytes to one string and counts the calls.
 */
#include "fakes/FakeTerminal.h"

namespace talmerix {

void FakeTerminal::write(std::string_view bytes) {
    written.append(bytes);
    ++writes;
}

}  // namespace talmerix

#pragma once

namespace talmerix {

// How the system compares the names of environment strings: byte for byte, or in any case
// of the letters A to Z, as Windows does (which spells the interpreter's "ComSpec").
enum class EnvironmentNames { exactCase, anyCase };

}  // namespace talmerix

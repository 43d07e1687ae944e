#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace talmerix {

// The Windows build's program and the wine that runs it, as the Windows test run hands them
// over in TALMERIX_WINE, TALMERIX_WINDOWS_PROGRAM and WINEPREFIX, and the Windows build's
// held interpreter (tests/helpers/HeldInterpreter.cpp) from TALMERIX_HELD_INTERPRETER,
// empty when it is not handed over.
struct WineSetting {
    std::string wine;
    std::string program;
    std::string prefix;
    std::string heldInterpreter;
};
std::optional<WineSetting> wineSetting();

// What wine itself needs of the environment, "NAME=value" each.
std::vector<std::string> wineEnvironment(const WineSetting& setting);

// The Windows program in the folder under wine. With an interpreter given, the program
// starts with ComSpec naming it: the system's cmd.exe sets it, since wine takes ComSpec
// from its own settings whatever the calling environment holds.
ProgramRequest windowsRequest(const WineSetting& setting, const std::filesystem::path& folder,
                              const std::string& interpreter = {});

// The path under which a Windows program sees a file of this system.
std::string windowsPathOf(const std::filesystem::path& path);

}  // namespace talmerix

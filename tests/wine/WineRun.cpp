/*
 * Reads the wine setting from environment variables and builds from it the request that starts the
 * Windows program. Without the wine, program or prefix variable there is no setting, and callers
 * must check for that before using the other functions that take one.
 */
#include "WineRun.h"

#include <algorithm>
#include <cstdlib>

namespace talmerix {

std::optional<WineSetting> wineSetting() {
    const char* wine = std::getenv("TALMERIX_WINE");
    const char* program = std::getenv("TALMERIX_WINDOWS_PROGRAM");
    const char* prefix = std::getenv("WINEPREFIX");
    if (wine == nullptr || program == nullptr || prefix == nullptr) {
        return std::nullopt;
    }
    const char* held = std::getenv("TALMERIX_HELD_INTERPRETER");
    return WineSetting{wine, program, prefix, held == nullptr ? "" : held};
}

std::vector<std::string> wineEnvironment(const WineSetting& setting) {
    std::vector<std::string> environment{"WINEDEBUG=-all", "WINEPREFIX=" + setting.prefix};
    for (const char* name : {"HOME", "PATH", "USER"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

std::string windowsPathOf(const std::filesystem::path& path) {
    // An absolute path begins with a slash, so "/tmp/a" becomes "Z:\tmp\a"; wine by default maps
    // drive Z: to the root.
    std::string windows = "Z:" + std::filesystem::absolute(path).string();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

ProgramRequest windowsRequest(const WineSetting& setting, const std::filesystem::path& folder,
                              const std::string& interpreter) {
    ProgramRequest request;
    request.program = setting.wine;
    request.folder = folder;
    request.environment = wineEnvironment(setting);
    if (interpreter.empty()) {
        request.arguments = {setting.program};
    } else {
        // No space may stand before the "&", since cmd would take it into the value of ComSpec.
        request.arguments = {"cmd", "/C",
                             "set ComSpec=" + interpreter + "&" + windowsPathOf(setting.program)};
    }
    return request;
}

}  // namespace talmerix

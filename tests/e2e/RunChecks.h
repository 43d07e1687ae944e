#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/TempFolder.h"

namespace talmerix {

inline constexpr const char* nodelistName = "NODELIST.BBS";
inline constexpr const char* stagingName = "NODELIST.TMP";
inline constexpr const char* listingName = "TALMERIX.BBS";
inline constexpr std::string_view closingLines = "\r\n\r\n";

// The programs under test are built like the tests, so the tests' build tells whether the
// sanitizer runtimes, with memory and descriptors of their own, run inside them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool builtWithSanitizers = true;
#elif defined(__has_feature)
inline constexpr bool builtWithSanitizers = __has_feature(address_sanitizer);
#else
inline constexpr bool builtWithSanitizers = false;
#endif

// The sample nodelist of the source tree.
std::string sampleNodelist();
// The first line of the sample's listing (examples/TALMERIX.BBS) with the date of the
// tests' program runs, read from the clock here.
std::string dateLine();
// What a complete run over the sample writes: the listing committed beside it, with the date
// line of the runs.
const std::string& sampleListing();

// The names in the folder, sorted; folders and links count as names too.
std::vector<std::string> entryNames(const std::filesystem::path& folder);
inline std::vector<std::string> entryNames(const TempFolder& folder) {
    return entryNames(folder.path());
}

// Whether the condition came true within the limit, looked at every few milliseconds.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// The strace program on the search path, or an empty path.
std::filesystem::path tracer();

// Standard output ends with the fatal error report of the message and holds no key prompt.
void expectFatalReport(const std::string& output, std::string_view message);
// Standard error is the one line that names the reported error; what it names beyond its
// number and message is for the cases that arrange it.
void expectFailureLineOf(const std::string& errorOutput, int number, std::string_view message);
// Standard output ends with the closing messages and holds no report.
void expectClosingMessages(const std::string& output);

// The one line of a run that finds its folder, named by its full path, locked.
inline std::string lockedFolderLine(const std::string& fullPath) {
    return "talmerix: " + fullPath + ": locked by another run or a program it started\n";
}

}  // namespace talmerix

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fakes/TempFolder.h"

namespace talmerix {

inline constexpr const char* nodelistName = "NODELIST.BBS";
inline constexpr const char* stagingName = "NODELIST.TMP";
inline constexpr const char* listingName = "TALMERIX.BBS";
inline constexpr std::string_view closingLines = "\r\n\r\n";

// The sample nodelist of the source tree.
std::string sampleNodelist();
// The listing's first line for today's date.
std::string dateLine();
// What a complete run over the sample writes, taken once from a run of the program.
const std::string& sampleListing();

// The names in the folder, sorted; folders and links count as names too.
std::vector<std::string> entryNames(const TempFolder& folder);

// Standard output ends with the fatal error report of the message and holds no key prompt.
void expectFatalReport(const std::string& output, std::string_view message);
// Standard output ends with the closing messages and holds no report.
void expectClosingMessages(const std::string& output);

}  // namespace talmerix

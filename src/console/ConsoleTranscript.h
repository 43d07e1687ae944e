#pragma once

#include <string_view>

#include "console/TextConsole.h"

namespace talmerix {

// The texts the transcript shows. Exact bytes, blanks included.
namespace transcriptText {
inline constexpr std::string_view title =
    "    TALMERIX.EXE  -  KORVANE NODELIST-TO-TEXT CONVERTER  -  VERSION 1.00 ";
inline constexpr std::string_view notice =
    "Written by the talmerix developers of the Amber Harbour BBS, net node 318/42";
inline constexpr std::string_view progress = "Creating TALMERIX.BBS file now...";
inline constexpr std::string_view created = "TALMERIX.BBS file has been created. ";
inline constexpr std::string_view thankYou[] = {
    "Thank You for using this program!  If you would like to see any enhancements",
    "made to this program, call the Amber Harbour BBS (318/42), 555-0147",
    "If you like this program, and would like to see more of this quality-type",
    "software, please feel free to make a small contribution to the address",
    "listed in the documentation.",
};
}  // namespace transcriptText

// What a run shows on the console, as three blocks called at fixed points of the run: the
// banner before the staging copy, the progress line once both files are open, and the
// closing block at the very end. Each block ends with the console flushed.
class ConsoleTranscript {
public:
    explicit ConsoleTranscript(TextConsole& console) : console_(console) {}

    void showBanner();
    void showProgress();
    void showClosing();

private:
    TextConsole& console_;
};

}  // namespace talmerix

#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramRun.h"
#include "fakes/TempFolder.h"

namespace talmerix {

// What stands under the listing's name after the run.
enum class ListingAfter {
    absent,
    complete,             // the whole listing of the sample
    oldListing,           // the listing put there before the run, untouched
    firstBytes,           // the first listingBytes bytes of the whole listing
    dateAndClosingLines,  // the run was cut short before the first row
    asArranged,           // no regular file: what the set-up put there is still there
};

// One whole-binary run: the folder and request as set up, and what the run must leave. The
// set-up may skip the case.
struct WholeRunCase {
    std::string name;
    std::function<void(const TempFolder&, ProgramRequest&)> arrange;
    int exitStatus = 0;
    std::string_view reportedMessage;     // empty: the run ends with the closing messages
    std::vector<std::string> namesAfter;  // sorted
    ListingAfter listing = ListingAfter::complete;
    std::size_t listingBytes = 0;
    // Files of the folder that the run must leave with the contents the set-up gave them.
    std::vector<std::string> untouched = {};
};

inline void PrintTo(const WholeRunCase& runCase, std::ostream* out) {
    *out << runCase.name;
}

// A listing left by an earlier run, longer than the sample's.
std::string oldListing();
void placeSample(const TempFolder& folder, const char* name);
void placeOldListing(const TempFolder& folder);

// Arranges the case in the folder, runs the program there and checks what it left.
void expectWholeRun(const WholeRunCase& runCase, const TempFolder& folder);

class WholeRun : public ::testing::TestWithParam<WholeRunCase> {};

}  // namespace talmerix

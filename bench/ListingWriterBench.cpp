/*
 * Times two ListingWriter calls, the node row and the region heading, against a fake disk in
 * memory. Each benchmark passes its call as a lambda to one shared loop, which opens a listing,
 * repeats the call and closes the listing, so opening and closing are part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "conversion/ListingWriter.h"
#include "fakes/FakeFileSystem.h"

namespace talmerix {
namespace {

constexpr std::int64_t statementsPerListing = 1000;

// Each iteration writes one listing on a fresh disk, so that the fake's records stay small.
template <typename Statement>
void writeListings(benchmark::State& state, Statement statement) {
    for (auto _ : state) {
        FakeFileSystem files;
        ListingWriter writer(files);
        writer.openListing();
        for (std::int64_t i = 0; i < statementsPerListing; ++i) {
            statement(writer);
        }
        writer.closeListing();
        benchmark::DoNotOptimize(files.bytesWritten);
    }
    // Items are statements, not listings: 5 iterations report 5000 items, and the rate spreads the
    // cost of each open and close over 1000 statements.
    state.SetItemsProcessed(state.iterations() * statementsPerListing);
}

void writeNodeRows(benchmark::State& state) {
    writeListings(state, [](ListingWriter& writer) {
        writer.writeNodeRow(" 12", "Foghorn Forum                 ", "(555) 555-0114", "1200",
                            "    Kelpwater CA");
    });
}
BENCHMARK(writeNodeRows);

void writeRegionHeadings(benchmark::State& state) {
    writeListings(state, [](ListingWriter& writer) {
        writer.writeRegionHeading("210", "Western Coastal Plains");
    });
}
BENCHMARK(writeRegionHeadings);

}  // namespace
}  // namespace talmerix

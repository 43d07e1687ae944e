#include <benchmark/benchmark.h>

#include "bench/MemoryFileSystem.h"
#include "conversion/ListingWriter.h"

namespace talmerix {
namespace {

void writeNodeRows(benchmark::State& state) {
    MemoryFileSystem files;
    ListingWriter writer(files);
    writer.openListing();
    for (auto _ : state) {
        writer.writeNodeRow(" 12", "Foghorn Forum                 ", "(555) 555-0114", "1200",
                            "    Kelpwater CA");
    }
    writer.closeListing();
    state.SetBytesProcessed(static_cast<std::int64_t>(files.bytesWritten()));
}
BENCHMARK(writeNodeRows);

void writeRegionHeadings(benchmark::State& state) {
    MemoryFileSystem files;
    ListingWriter writer(files);
    writer.openListing();
    for (auto _ : state) {
        writer.writeRegionHeading("210", "Western Coastal Plains");
    }
    writer.closeListing();
    state.SetBytesProcessed(static_cast<std::int64_t>(files.bytesWritten()));
}
BENCHMARK(writeRegionHeadings);

}  // namespace
}  // namespace talmerix

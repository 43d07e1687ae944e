/*
 * Measures the reading side in two separate steps: splitting a nodelist of at least 1 MiB into
 * records, and cutting finished records into fields. Both take their text from the repeated sample
 * on a fake disk. The second prepares its records before the timed loop, so its figure holds no
 * reading cost.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/SampleNodelist.h"
#include "conversion/LineReader.h"
#include "conversion/NodelistFields.h"
#include "fakes/FakeFileSystem.h"

namespace talmerix {
namespace {

constexpr std::size_t nodelistBytes = 1 << 20;

FakeFileSystem diskWithNodelist(const std::string& text) {
    FakeFileSystem files;
    files.addFile("NODELIST.TMP", text);
    return files;
}

void readWholeNodelist(benchmark::State& state) {
    const std::string text = repeatedSampleNodelist(nodelistBytes);
    FakeFileSystem files = diskWithNodelist(text);
    for (auto _ : state) {
        // A new reader opens the file again in each iteration; the disk and its text are set up
        // once, outside the measured time.
        LineReader reader(files);
        reader.openNodelist();
        do {
            benchmark::DoNotOptimize(reader.readRecord().data());
        } while (!reader.atEnd());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(readWholeNodelist);

std::vector<std::string> sampleRecords() {
    FakeFileSystem files = diskWithNodelist(repeatedSampleNodelist(nodelistBytes));
    LineReader reader(files);
    reader.openNodelist();
    std::vector<std::string> records;
    do {
        // Each record is copied into a string of its own, because the reader is gone when the list
        // is returned.
        records.emplace_back(reader.readRecord());
    } while (!reader.atEnd());
    return records;
}

void cutFields(benchmark::State& state) {
    const std::vector<std::string> records = sampleRecords();
    for (auto _ : state) {
        for (const std::string& record : records) {
            // Region lines and node lines have different layouts, so the time is for the sample's
            // own mixture of the two, including this test.
            if (isRegionLine(record)) {
                benchmark::DoNotOptimize(regionFields(record));
            } else {
                benchmark::DoNotOptimize(nodeFields(record));
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(cutFields);

}  // namespace
}  // namespace talmerix

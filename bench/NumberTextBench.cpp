#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "conversion/NumberText.h"

namespace talmerix {
namespace {

// Node-number fields as nodelists hold them, with a few of the rarer forms mixed in.
constexpr std::array<std::string_view, 12> typicalFields = {
    "01", "07", "12", "25", "36", "47", "99", " 7", "5 ", "-5", ".5", "",
};

void convertTypicalFields(benchmark::State& state) {
    for (auto _ : state) {
        for (std::string_view field : typicalFields) {
            benchmark::DoNotOptimize(NumberText(field));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * typicalFields.size()));
}
BENCHMARK(convertTypicalFields);

}  // namespace
}  // namespace talmerix

/*
 * Builds benchmark input by appending whole copies of the sample, so the last record is never cut:
 * a 300-byte sample and a minimum of 1000 give 1200 bytes.
 */
#include "bench/SampleNodelist.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace talmerix {

std::string repeatedSampleNodelist(std::size_t minimumBytes) {
    const std::string path = std::string(TALMERIX_SOURCE_DIR) + "/examples/NODELIST.BBS";
    std::ifstream file(path, std::ios::binary);
    const std::string sample{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    // A file that can't be opened also reads as empty, and an empty sample would keep the loop
    // below from ending.
    if (sample.empty()) {
        throw std::runtime_error("cannot read " + path);
    }
    std::string text;
    while (text.size() < minimumBytes) {
        text += sample;
    }
    return text;
}

}  // namespace talmerix

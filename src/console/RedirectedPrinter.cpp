#include "console/RedirectedPrinter.h"

#include <string>

#include "text/TextBytes.h"

namespace talmerix {

void RedirectedPrinter::print(std::string_view text, ItemEnd end, int columns) {
    std::string bytes;
    if (needsLineEndFirst(text.size(), column_, columns)) {
        bytes += textBytes::lineEnd;
        column_ = 1;
    }
    if (glyphs_ != nullptr) {
        for (const char byte : text) {
            bytes += (*glyphs_)[static_cast<unsigned char>(byte)];
        }
    } else {
        bytes += text;
    }
    column_ += static_cast<int>(text.size());
    if (end == ItemEnd::lineEnd) {
        bytes += textBytes::lineEnd;
        column_ = 1;
    }
    if (!bytes.empty()) {
        streams_.writeOutput(bytes);
    }
}

}  // namespace talmerix

#include "console/RedirectedPrinter.h"

#include "text/TextBytes.h"

namespace talmerix {

namespace {

// Room for the longest block the transcript prints; the held bytes never grow past it, so
// printing allocates nothing once the printer is made, even when memory runs short.
constexpr std::size_t heldRoom = 1024;

}  // namespace

RedirectedPrinter::RedirectedPrinter(StandardStreams& streams, const TerminalGlyphs* glyphs)
    : streams_(streams), glyphs_(glyphs) {
    held_.reserve(heldRoom);
}

void RedirectedPrinter::print(std::string_view text, ItemEnd end, int columns) {
    if (needsLineEndFirst(text.size(), column_, columns)) {
        hold(textBytes::lineEnd);
        column_ = 1;
    }
    if (glyphs_ != nullptr) {
        for (const char byte : text) {
            hold((*glyphs_)[static_cast<unsigned char>(byte)]);
        }
    } else {
        hold(text);
    }
    column_ += static_cast<int>(text.size());
    if (end == ItemEnd::lineEnd) {
        hold(textBytes::lineEnd);
        column_ = 1;
    }
}

void RedirectedPrinter::send() {
    if (!held_.empty()) {
        streams_.writeOutput(held_);
        held_.clear();
    }
}

void RedirectedPrinter::hold(std::string_view bytes) {
    if (held_.size() + bytes.size() > held_.capacity()) {
        send();
    }
    if (bytes.size() > held_.capacity()) {
        streams_.writeOutput(bytes);
    } else {
        held_ += bytes;
    }
}

}  // namespace talmerix

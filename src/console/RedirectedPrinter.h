#pragma once

#include <string>
#include <string_view>

#include "console/FitRule.h"
#include "console/TerminalGlyphs.h"
#include "platform/StandardStreams.h"

namespace talmerix {

// The console's printed items when standard output is redirected: the same bytes by the same
// fit rule, on a column counter of its own that starts at 1, each line end as CR LF, and no
// colours. The bytes go out as they are, or as the glyphs given for a terminal that shows
// only plain text. They are held until send(), so a block of lines costs one write.
class RedirectedPrinter {
public:
    // glyphs, when given, must outlive the printer.
    RedirectedPrinter(StandardStreams& streams, const TerminalGlyphs* glyphs);

    void print(std::string_view text, ItemEnd end, int columns);
    // Writes out all that is held.
    void send();

private:
    void hold(std::string_view bytes);

    StandardStreams& streams_;
    const TerminalGlyphs* glyphs_;
    int column_ = 1;
    std::string held_;
};

}  // namespace talmerix

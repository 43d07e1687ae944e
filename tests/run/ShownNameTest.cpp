/*
 * Checks that shownName makes control characters visible while leaving readable text alone, and
 * that messages built around a folder name use the escaped form. A local table covers the function
 * itself; the last test goes through the message builders.
 */
#include "run/ShownName.h"

#include <gtest/gtest.h>

#include <string>

#include "run/ProgramOptions.h"

namespace talmerix {
namespace {

TEST(ShownName, EscapesControlCharactersAndKeepsEverythingElse) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Backslashes are not doubled, so the shown form cannot be turned back: a real newline and a
    // typed \n look alike. C2 A0 is U+00A0, just past the C1 range that ends at U+009F, and so
    // stays.
    for (const Case& c : {
             Case{"/srv/bbs", "/srv/bbs"},
             Case{"", ""},
             Case{"a\x1b[31mb", "a\\033[31mb"},
             Case{"one\ntwo", "one\\ntwo"},
             Case{"tab\there\rback", "tab\\there\\rback"},
             Case{std::string("nul\0end", 7), "nul\\000end"},
             Case{"bell\x07 del\x7f", "bell\\007 del\\177"},
             Case{"back\\slash", "back\\slash"},
             // UTF-8 text stays, its C1 controls (here CSI, U+009B) do not.
             Case{"B\xc3\xa4rbel", "B\xc3\xa4rbel"},
             Case{"csi\xc2\x9b"
                  "2J",
                  "csi\\302\\2332J"},
             Case{"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
             Case{"lead at end\xc2", "lead at end\xc2"},
         }) {
        // The failing case is labelled by its escaped form, which keeps raw control bytes out of
        // the label.
        EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
    }
}

TEST(ShownName, EveryMessageThatNamesAFolderShowsItEscaped) {
    const std::string folder = "bbs\x1b[2J\n";
    EXPECT_EQ(folderBusyText(folder), "talmerix: another run is converting in bbs\\033[2J\\n\n");
    EXPECT_EQ(directoryErrorText(folder, "No such file or directory"),
              "talmerix: bbs\\033[2J\\n: No such file or directory\n");
}

}  // namespace
}  // namespace talmerix

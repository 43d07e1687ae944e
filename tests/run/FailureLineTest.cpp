/*
 * Pins the text a failed run reports, in two parts. A table drives raw names through escapedName
 * and compares the form shown, covering control characters, valid UTF-8 and broken UTF-8. The
 * remaining tests build a RunError, pass it to failureLine with a folder, and compare the complete
 * line, including its final newline.
 */
#include "run/FailureLine.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/ErrorNumbers.h"
#include "helpers/CaseName.h"
#include "run/EscapedName.h"

namespace talmerix {
namespace {

struct EscapeCase {
    const char* name;
    // Held as std::string with an explicit length where needed: the five bytes of NulBellAndDelete
    // would end at the NUL if read as a C string.
    std::string raw;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and then labels a parameter by its name
// instead of dumping the object's bytes.
void PrintTo(const EscapeCase& escapeCase, std::ostream* out) {
    *out << escapeCase.name;
}

class EscapedName : public ::testing::TestWithParam<EscapeCase> {};

// Nothing in a name may act on the terminal that shows the line; text stays readable.
TEST_P(EscapedName, ShowsControlsAndStrayBytesAsEscapes) {
    EXPECT_EQ(escapedName(GetParam().raw), GetParam().shown);
}

// Bytes C2 9B are valid UTF-8 but encode the control U+009B, so both turn into octal, \302\233. In
// LeadAfterLead the first C3 has no continuation and is escaped alone, while the second pairs with
// B6 and stays. Literals are split after \x9B because a following 2 or b would be read as another
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, EscapedName,
    ::testing::Values(EscapeCase{"Plain", "/srv/bbs/Board Folder", "/srv/bbs/Board Folder"},
                      EscapeCase{"WindowsPath", "C:\\lk\\BOAR~A2T", "C:\\lk\\BOAR~A2T"},
                      EscapeCase{"LineEndsAndTab", "a\nb\rc\td", "a\\nb\\rc\\td"},
                      EscapeCase{"EscapeSequence", "x\033[2J", "x\\033[2J"},
                      EscapeCase{"NulBellAndDelete", std::string("a\0b\a\x7F", 5),
                                 "a\\000b\\007\\177"},
                      EscapeCase{"Utf8Text", "N\xC3\xB6 Such \xE2\x82\xAC \xF0\x9F\x93\x9E",
                                 "N\xC3\xB6 Such \xE2\x82\xAC \xF0\x9F\x93\x9E"},
                      EscapeCase{"C1ControlInUtf8",
                                 "a\xC2\x9B"
                                 "2J",
                                 "a\\302\\2332J"},
                      EscapeCase{"LoneContinuationByte",
                                 "a\x9B"
                                 "b",
                                 "a\\233b"},
                      EscapeCase{"CutSequenceAtTheEnd", "a\xE2\x82", "a\\342\\202"},
                      EscapeCase{"LeadWithoutContinuation", "\xC3(", "\\303("},
                      EscapeCase{"LeadAfterLead", "\xC3\xC3\xB6", "\\303\xC3\xB6"}),
    CaseName());

TEST(FailureLine, WithoutDetailIsNumberAndMessage) {
    EXPECT_EQ(failureLine(RunError(errorNumber::typeMismatch, {}), "/srv/bbs"),
              "talmerix: error 13: Type mismatch\n");
}

// This error has no "error N:" part, unlike the numbered ones.
TEST(FailureLine, FailureOfTheMachineryIsItsMessage) {
    EXPECT_EQ(failureLine(RunError(errorNumber::systemOutOfMemory, {}), ""),
              "talmerix: Out of memory\n");
}

// With an empty folder the file name stands alone, with no separator before it.
TEST(FailureLine, FileWithoutAKnownFolderNamesNone) {
    const RunError error(
        errorNumber::diskFull, {},
        {FailureDetail::Subject::file, "TALMERIX.BBS", "the listing", "No space left on device"});
    EXPECT_EQ(failureLine(error, ""),
              "talmerix: error 61: Disk full: TALMERIX.BBS (the listing): No space left on "
              "device\n");
}

}  // namespace
}  // namespace talmerix

/*
 * Pins how the nodelist reader cuts a byte stream into records, tells the end of the file and
 * turns file system failures into numbered run-time errors. Tests put bytes on a fake disk, open
 * the reader on it and take records one at a time, with the end-of-file test after a read. The
 * division cases go through a trace string that joins records, end answers and the stopping error,
 * so one comparison covers all three. The size of the disk's reads is the second lever: the same
 * bytes must give the same trace whether they come singly or in one piece.
 */
#include "conversion/LineReader.h"
#include "helpers/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileFailureTable.h"
#include "RaisedError.h"
#include "conversion/NodelistFields.h"
#include "fakes/FakeFileSystem.h"

namespace talmerix {
namespace {

using namespace std::string_literals;

// openNodelist takes no name, so the tests must put their bytes under the name the reader itself
// asks for.
constexpr std::string_view nodelist = "NODELIST.TMP";

// Reads as the run does: a record, then the end-of-file test, until a read raises. Gives
// "[record] more" or "[record] end" for each record and "!number" for the error that stops it.
std::string readTrace(std::string_view bytes, std::size_t readChunk) {
    FakeFileSystem files;
    files.addFile(nodelist, bytes);
    // Limits what one read hands over. With 1 the reader must refill between bytes; with 1 << 20 a
    // short file arrives in one piece.
    files.readChunk = readChunk;
    LineReader reader(files);
    reader.openNodelist();
    std::string trace;
    for (;;) {
        std::string record;
        // The number is 0 when nothing was raised, so the record is used only after a read that
        // went through.
        const int error = raisedError([&] { record = reader.readRecord(); });
        if (error != 0) {
            return trace + "!" + std::to_string(error);
        }
        // An "end" answer does not stop the loop: the next read has to raise, which pins the error
        // for reading past the end as well. "abc\rdef\r\n" thus gives "[abc] more [def] end !62".
        trace += "[" + record + "] " + (reader.atEnd() ? "end " : "more ");
    }
}

struct ReaderCase {
    std::string name;
    // A std::string carries its length, so a case may hold NUL bytes. Such a literal needs the s
    // suffix; without it the string would stop at the first NUL.
    std::string bytes;
    // In the format of readTrace, the error that stops the reading included.
    std::string trace;
};

// Keeps the byte dumps of the cases out of the test names.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordDivision : public testing::TestWithParam<ReaderCase> {};

// Whether every record the reader calls printable, read in one piece, holds no byte below 20h:
// the listing lays such a record's row out without a look of its own at its bytes.
bool printableClaimsHold(std::string_view bytes) {
    FakeFileSystem files;
    files.addFile(nodelist, bytes);
    LineReader reader(files);
    reader.openNodelist();
    for (;;) {
        std::string record;
        // An error is a normal way out here, as the numbers are checked through readTrace. The end
        // test alone would not do: "abc\r\n   " still answers "more" after its last record and
        // then raises.
        if (raisedError([&] { record = reader.readRecord(); }) != 0) {
            return true;
        }
        const bool control = std::any_of(record.begin(), record.end(), [](char byte) {
            // Where char is signed, bytes 80h to FFh are negative and would pass for control bytes
            // without the cast.
            return static_cast<unsigned char>(byte) < 0x20;
        });
        // The check runs one way: a record without control bytes that the reader does not claim
        // passes too. CallsThePlainRecordsOfTheBufferPrintable pins the other direction.
        if (reader.recordIsPrintable() && control) {
            return false;
        }
        if (reader.atEnd()) {
            return true;
        }
    }
}

// A chunk of 1 << 20 is larger than any case, so that pass sees the whole file at once, while 3
// lets refills fall at differing places around line ends and quotes.
TEST_P(RecordDivision, GivesTheRecordsAndEndTests) {
    // Tiny reads put buffer refills between every pair of bytes.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        EXPECT_EQ(readTrace(GetParam().bytes, chunk), GetParam().trace) << "chunk " << chunk;
    }
}

// The cases fix what ends a record. In "a\n\n\r\rb" the LF run and the CR after it vanish and the
// second CR ends "a"; in "a\r\r\n" the first CR ends "a" and the CR LF behind it makes an empty
// record. Spaces before a line end give an empty record, but spaces that run into the end of the
// file raise 62. A quote opens a quoted record only ahead of other text, and commas, spaces and
// line ends are then kept up to the closing quote or the end of the data.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RecordDivision,
    testing::Values(ReaderCase{"LfIsNoLineEnd", "abc\ndef\r\n", "[abcdef] end !62"},
                    ReaderCase{"LoneCrEndsRecord", "abc\rdef\r\n", "[abc] more [def] end !62"},
                    ReaderCase{"LfRunAndOneCrDropped", "a\n\n\r\rb", "[a] more [b] end !62"},
                    ReaderCase{"LfCrRunsTogether", "a\n\rb\n\rc\r\n", "[abc] end !62"},
                    ReaderCase{"CommaEndsRecord", "17 Board, Inc\r\n",
                               "[17 Board] more [Inc] end !62"},
                    ReaderCase{"CommaAtLineEnd", "a,\r\n", "[a] more [] end !62"},
                    ReaderCase{"CrCrLf", "a\r\r\n", "[a] more [] end !62"},
                    ReaderCase{"LfAfterLastLine", "a\r\n\n", "[a] more [] end !62"},
                    ReaderCase{"EmptyLine", "\r\n", "[] end !62"},
                    ReaderCase{"SpacesOnlyLine", "   \r\nx\r\n", "[] more [x] end !62"},
                    ReaderCase{"LeadingBlanksAndTabs", "  \t REGION 1\r\n", "[REGION 1] end !62"},
                    ReaderCase{"RightAlignedNumber", " 7 x\r\n", "[7 x] end !62"},
                    ReaderCase{"TrailingSpacesRemoved", "ab   \r\n", "[ab] end !62"},
                    ReaderCase{"TrailingTabKeepsSpaces", "ab  \t\r\n", "[ab  \t] end !62"},
                    ReaderCase{"NulDropped", "a\0b\0\r\n"s, "[ab] end !62"},
                    ReaderCase{"NoLastLineEnd", "abc", "[abc] end !62"},
                    ReaderCase{"LoneCrAtEnd", "abc\r", "[abc] end !62"},
                    ReaderCase{"CtrlZEndsData",
                               "ab\x1A"
                               "cd\r\n",
                               "[ab] end !62"},
                    ReaderCase{"CtrlZAfterLineEnd",
                               "ab\r\n\x1A"
                               "cd",
                               "[ab] end !62"},
                    ReaderCase{"EmptyFile", "", "!62"},
                    ReaderCase{"CtrlZFirst",
                               "\x1A"
                               "ab\r\n",
                               "!62"},
                    ReaderCase{"SpacesOnly", "   ", "!62"},
                    ReaderCase{"SpacesAfterLastLine", "abc\r\n   ", "[abc] more !62"},
                    ReaderCase{"QuotedSpansLines", "\"a\r\nb\"\r\n", "[a\r\nb] end !62"},
                    ReaderCase{"QuotedKeepsCommasAndSpaces", "\" a,b \"\r\n", "[ a,b ] end !62"},
                    ReaderCase{"QuotedThenComma", "\"a\"  , c\r\n", "[a] more [c] end !62"},
                    ReaderCase{"QuotedThenOtherByte", "\"ab\"cd\r\n", "[ab] more [cd] end !62"},
                    ReaderCase{"QuotedThenLoneCr", "\"ab\"\rcd", "[ab] more [cd] end !62"},
                    ReaderCase{"QuotedDropsNul", "\"a\0b\""s, "[ab] end !62"},
                    ReaderCase{"QuotedUnclosed", "\"ab\r\n", "[ab\r\n] end !62"},
                    ReaderCase{"QuoteAfterTab", "\t\"ab\"cd\r\n", "[ab] end !62"},
                    ReaderCase{"QuoteAfterTabUnclosed", "\t\"ab \r\n", "[ab ] end !62"},
                    ReaderCase{"QuoteInsideRecord", "x\"y\r\n", "[x\"y] end !62"}),
    CaseName());

// Read a byte at a time, no record ever stands whole in the read buffer, so the byte rules,
// which the cases above pin, take every record. Read in one piece, the records that do are
// found by a scan of their own; both must give the same trace for every byte value at the
// start, inside (at the scan's block edges too) and at the end of a record, unquoted or
// quoted, after leading blanks or none, before each way a record can end. No record the reader
// calls printable may hold a control byte.
TEST(LineReader, WholeRecordsInTheBufferGoAsByTheByteRules) {
    // Places count from the record's first byte. The short shape has its start, middle and end
    // tried; in the long one 79 and 80, and 111 and 112, lie on both sides of a multiple of 16.
    const struct {
        std::size_t length;
        std::vector<std::size_t> places;
    } shapes[] = {{5, {0, 2, 4}}, {72, {0, 36, 71}}, {120, {0, 79, 80, 111, 112, 119}}};
    // The empty end matters in both kinds: an unquoted record then runs on into the "xy" behind
    // it, and a quoted one stays open to the end of the file. A lone closing quote puts the "x"
    // directly after it.
    const struct {
        std::string_view opening;
        std::vector<std::string_view> ends;
    } kinds[] = {
        {"", {"\r\n", ",", "\r", "\n", "\r\r\n", "\n\r", ""}},
        {"\"", {"\"\r\n", "\"  ,", "\",", "\"z", "\"  z", "\"\r", "\"\n", "\"  ", "\"", ""}},
    };
    // The loops make 12 places, 2 leads and 17 ends for 256 byte values: 104,448 inputs, each read
    // in one piece and again byte by byte.
    for (const auto& kind : kinds) {
        for (const auto& shape : shapes) {
            for (const std::size_t place : shape.places) {
                for (const std::string_view lead : {"", "  "}) {
                    for (const std::string_view end : kind.ends) {
                        // An int, since an unsigned char could not pass FFh and the loop would not
                        // end.
                        for (int value = 0; value <= 0xFF; ++value) {
                            std::string record(shape.length, 'a');
                            record[place] = static_cast<char>(value);
                            // The "xy" line after the record shows where the reader stood when the
                            // record was done: a separator taken twice or left behind changes the
                            // trace of what follows. The tried byte may itself be a comma, a quote
                            // or a Ctrl-Z and so end the record early.
                            const std::string bytes = std::string(lead) +
                                                      std::string(kind.opening) + record +
                                                      std::string(end) + "xy  \r\n";
                            // A lambda, because the streamed message is evaluated just for a
                            // failed assertion; building it for each input would cost far more
                            // than it gives. PrintToString makes the quotes and line ends
                            // readable.
                            const auto where = [&] {
                                return "byte " + std::to_string(value) + " at " +
                                       std::to_string(place) + " of " +
                                       std::to_string(shape.length) + ", lead of " +
                                       std::to_string(lead.size()) + ", opening " +
                                       testing::PrintToString(kind.opening) + ", end " +
                                       testing::PrintToString(end);
                            };
                            // ASSERT rather than EXPECT stops at the first mismatch, so one broken
                            // rule does not report thousands of inputs.
                            ASSERT_EQ(readTrace(bytes, std::size_t{1} << 20), readTrace(bytes, 1))
                                << where();
                            ASSERT_TRUE(printableClaimsHold(bytes)) << where();
                        }
                    }
                }
            }
        }
    }
}

// The claim is worth something only where nearly every record earns it: every kind of record a
// real nodelist holds does when it stands whole in the read buffer. A control byte is never
// claimed.
TEST(LineReader, CallsThePlainRecordsOfTheBufferPrintable) {
    // Just the first record of a case is judged; the "xy" line keeps it from being the last thing
    // in the file. The two false rows differ in where the control byte comes from: a tab inside
    // plain text, and a line end kept inside quotes.
    const struct {
        std::string bytes;
        bool printable;
    } cases[] = {
        {"17    2400Example Board   (555) 555-0100\r\nxy\r\n", true},
        {"  a b,xy\r\n", true},
        {"\"quoted, with a comma\",xy\r\n", true},
        {"  \"quoted\"  \r\nxy\r\n", true},
        {"a\tb\r\nxy\r\n", false},
        {"\"a\r\nb\"\r\nxy\r\n", false},
    };
    for (const auto& c : cases) {
        FakeFileSystem files;
        files.addFile(nodelist, c.bytes);
        LineReader reader(files);
        reader.openNodelist();
        // The record itself is of no interest here, but the claim is about the record last read,
        // so a read must come first.
        reader.readRecord();
        EXPECT_EQ(reader.recordIsPrintable(), c.printable) << testing::PrintToString(c.bytes);
    }
}

TEST(LineReader, LimitsTheCollectedBytes) {
    // The limit is on bytes collected, not on the length of the record given back. An opening
    // quote counts and a closing one does not: a quote and 32765 letters reach 32766 and pass,
    // while a quote and 32766 letters raise error 5.
    constexpr std::size_t longest = 32766;
    const struct {
        std::string bytes;
        int error;
    } cases[] = {
        {std::string(longest, 'a') + "\r\n", 0},
        {std::string(longest + 1, 'a') + "\r\n", 5},
        {std::string(longest, 'a') + "     \r\n", 5},  // trailing spaces are collected too
        {std::string(1, '"') + std::string(longest - 1, 'a') + '"', 0},
        {std::string(1, '"') + std::string(longest, 'a') + '"', 5},
        {std::string(1, '"') + std::string(longest - 1, 'a') + "\"\r\n", 0},
        {std::string(1, '"') + std::string(longest, 'a') + "\"\r\n", 5},
    };
    for (const auto& entry : cases) {
        FakeFileSystem files;
        files.addFile(nodelist, entry.bytes);
        LineReader reader(files);
        reader.openNodelist();
        // Stays 0 when the read raises, which is why the length is compared only in the rows
        // without an error.
        std::size_t length = 0;
        EXPECT_EQ(raisedError([&] { length = reader.readRecord().size(); }), entry.error);
        if (entry.error == 0) {
            // A quoted record comes back one byte shorter than the limit, as its opening quote was
            // counted but is not part of the record: 32765 against 32766.
            EXPECT_EQ(length, longest - (entry.bytes[0] == '"' ? 1 : 0));
        }
    }
}

// Joins the reader to the field functions, so that a change to trimming shows up in the fields cut
// from the record.
TEST(LineReader, ReadsTheWorkedNodelist) {
    FakeFileSystem files;
    files.addFile(nodelist,
                  "REGION 104         Northern Mountain Area\r\n"
                  "17    2400Example Board                   (555) 555-0100Mountain View CA\r\n"
                  "REGION 104         Lakes               \r\n");
    LineReader reader(files);
    reader.openNodelist();

    // Held in a string of its own, so the later checks do not depend on what the reader does with
    // its record after the next call.
    const std::string first(reader.readRecord());
    EXPECT_EQ(first.size(), 41u);
    ASSERT_TRUE(isRegionLine(first));
    EXPECT_EQ(regionFields(first).networkNumber, "104");
    EXPECT_EQ(regionFields(first).regionName, "Northern Mountain Area");
    EXPECT_FALSE(reader.atEnd());

    const std::string second(reader.readRecord());
    EXPECT_EQ(second.size(), 72u);
    EXPECT_FALSE(isRegionLine(second));
    const NodeFields node = nodeFields(second);
    EXPECT_EQ(node.nodeNumberField, "17");
    EXPECT_EQ(node.baud, "2400");
    // The field keeps its padding: 13 characters and 17 spaces make 30. The file has 19 spaces
    // there; the other 2 show up neither in this field nor in the telephone number.
    EXPECT_EQ(node.boardName, "Example Board" + std::string(17, ' '));
    EXPECT_EQ(node.telephoneNumber, "(555) 555-0100");
    EXPECT_EQ(node.location, "Mountain View CA");

    const std::string third(reader.readRecord());
    // The line has 39 characters before its line end; the 15 trailing spaces are removed, which
    // leaves 24.
    EXPECT_EQ(third.size(), 24u);
    EXPECT_TRUE(isRegionLine(third));
    EXPECT_EQ(regionFields(third).networkNumber, "104");
    EXPECT_EQ(regionFields(third).regionName, "GION 104         Lakes");
    EXPECT_TRUE(reader.atEnd());
    // Asked twice, since the test must take nothing from the file and must not change its own
    // answer.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(raisedError([&] { reader.readRecord(); }), 62);
}

// The file comes to 228,890 bytes in lines of 8 to 12, so record ends fall at shifting places
// relative to the refills.
TEST(LineReader, StreamsAcrossItsReadBuffer) {
    std::string bytes;
    for (int line = 0; line < 20000; ++line) {
        bytes += "line " + std::to_string(line) + "\r\n";
    }
    FakeFileSystem files;
    files.addFile(nodelist, bytes);
    LineReader reader(files);
    reader.openNodelist();
    for (int line = 0; line < 20000; ++line) {
        ASSERT_EQ(reader.readRecord(), "line " + std::to_string(line));
        // Must stay false up to the last line; an answer that took a drained buffer for the end of
        // the file would turn true too early.
        ASSERT_EQ(reader.atEnd(), line == 19999);
    }
}

// Reading and testing the end need an open file, closing does not: a close with nothing open
// passes quietly.
TEST(LineReader, UnopenedFileIsABadFileNumber) {
    FakeFileSystem files;
    LineReader reader(files);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(raisedError([&] { reader.readRecord(); }), 52);
    EXPECT_EQ(raisedError([&] { reader.atEnd(); }), 52);
    EXPECT_EQ(raisedError([&] { reader.close(); }), 0);
}

TEST(LineReader, CloseReleasesTheFile) {
    FakeFileSystem files;
    files.addFile(nodelist, "a\r\n");
    LineReader reader(files);
    reader.openNodelist();
    EXPECT_TRUE(files.isOpen(nodelist));
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(files.openHandleCount(), 0u);
    EXPECT_EQ(raisedError([&] { reader.close(); }), 0);
}

// Which error each failure of the file system raises, by the operation it strikes.
enum class ReaderStep { opening, reading, testingEnd, closing };

using ReaderFailureCase = FileFailureCase<ReaderStep>;
// Supplies the disk, the row and errorWhenRefused; the number in the row depends on the step as
// well as on the failure.
class ReaderFailures : public FileFailureTable<ReaderStep> {};

TEST_P(ReaderFailures, RaiseTheirError) {
    const ReaderStep step = GetParam().step;
    // The first line with its line end is exactly 5 bytes, which is what makes the chunk below
    // deliver one record and no more.
    files.addFile(nodelist, "abc\r\ndef\r\n");
    // The first record comes in whole from the first read; the test needs another read.
    files.readChunk = 5;
    // The default serves both reading and testingEnd: each gets one record from the first read and
    // then needs the second.
    RefusedCall refused{FileCall::read, 2};
    if (step == ReaderStep::opening) {
        // The braces make a new value, so count goes back to its default of 1 instead of keeping
        // the 2 above.
        refused = {FileCall::openForReading};
    } else if (step == ReaderStep::closing) {
        refused = {FileCall::close};
    }
    LineReader reader(files);
    EXPECT_EQ(errorWhenRefused(refused,
                               [&] {
                                   // Runs for all steps. For opening it is the call that raises,
                                   // so the switch is not reached and that case has nothing to do.
                                   reader.openNodelist();
                                   switch (step) {
                                       case ReaderStep::reading:
                                           reader.readRecord();
                                           reader.readRecord();
                                           break;
                                       case ReaderStep::testingEnd:
                                           reader.readRecord();
                                           reader.atEnd();
                                           break;
                                       case ReaderStep::closing:
                                           reader.close();
                                           break;
                                       case ReaderStep::opening:
                                           break;
                                   }
                               }),
              GetParam().error);
    // A refused open leaves no handle and a refused close still gives its handle up, but an error
    // while reading or testing the end leaves the file open for the caller to close.
    EXPECT_EQ(files.openHandleCount(),
              step == ReaderStep::opening || step == ReaderStep::closing ? 0u : 1u);
}

using enum FileFailure;
using enum ReaderStep;

// The same failure can raise different numbers by step: missing is 53 at the opening but 75 at a
// read. At the opening noFreeHandle is reported as 53 too, just like a missing file.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderFailures,
    testing::Values(
        ReaderFailureCase{opening, missing, 53}, ReaderFailureCase{opening, pathNotFound, 76},
        ReaderFailureCase{opening, sharingViolation, 70},
        ReaderFailureCase{opening, accessDenied, 75}, ReaderFailureCase{opening, noMemory, 7},
        ReaderFailureCase{opening, noFreeHandle, 53},
        ReaderFailureCase{opening, writeProtected, 70}, ReaderFailureCase{opening, unknownUnit, 68},
        ReaderFailureCase{opening, driveNotReady, 71},
        ReaderFailureCase{opening, unknownMedium, 72}, ReaderFailureCase{opening, diskFailure, 57},
        ReaderFailureCase{opening, writeFault, 25},
        ReaderFailureCase{reading, sharingViolation, 70},
        ReaderFailureCase{reading, accessDenied, 75}, ReaderFailureCase{reading, missing, 75},
        ReaderFailureCase{reading, writeProtected, 70}, ReaderFailureCase{reading, unknownUnit, 68},
        ReaderFailureCase{reading, writeFault, 25}, ReaderFailureCase{reading, driveNotReady, 71},
        ReaderFailureCase{reading, unknownMedium, 72}, ReaderFailureCase{reading, diskFailure, 57},
        ReaderFailureCase{testingEnd, diskFailure, 57},
        ReaderFailureCase{testingEnd, sharingViolation, 70},
        ReaderFailureCase{closing, diskFailure, 57},
        ReaderFailureCase{closing, driveNotReady, 71}));

// The second open uses the same reader, so a failed open must leave it fit to try again.
TEST(LineReader, FolderOrMissingFileCannotBeOpened) {
    FakeFileSystem files;
    LineReader reader(files);
    EXPECT_EQ(raisedError([&] { reader.openNodelist(); }), 53);
    // The subscript creates the entry, so the name that was missing a moment ago now stands for a
    // folder and the error moves from 53 to 75.
    files.files[std::string(nodelist)].isFolder = true;
    EXPECT_EQ(raisedError([&] { reader.openNodelist(); }), 75);
    EXPECT_FALSE(reader.isOpen());
}

}  // namespace
}  // namespace talmerix

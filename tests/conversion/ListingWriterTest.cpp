/*
 * Pins the bytes the listing writer leaves on disk, its column counter, the moments it writes and
 * the error each file system failure raises. Statements fill a 512-byte buffer; a byte that finds
 * it full sends it to the fake disk, and closing sends the rest. The tests therefore look at the
 * write sizes for when bytes went out, at the contents for what arrived and at the counter for
 * where the next column lies. A listing must be open before a statement runs and closed before its
 * contents are complete. Failures are set up on the disk, then the error and whether the listing
 * stayed open are checked.
 */
#include "conversion/ListingWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "FileFailureTable.h"
#include "RaisedError.h"
#include "conversion/ListingColumns.h"
#include "conversion/NumberText.h"
#include "fakes/FakeFileSystem.h"

namespace talmerix {
namespace {

// openListing takes no name, so this must be the name the writer itself uses.
constexpr std::string_view listing = "TALMERIX.BBS";
// Year, month, day; the listing prints it month first and with two digits each, as 11-05-1994.
constexpr CalendarDate workedDate{1994, 11, 5};

// Lines joined by CR LF, each one ended by it, with the box characters of the text turned
// into their code page 437 bytes.
std::string fileOf(const std::vector<std::string>& lines) {
    // A drawn character takes three bytes in UTF-8 but one in the listing, so the expected text
    // can show the boxes as they look.
    const struct {
        std::string_view drawn;
        char byte;
    } boxBytes[] = {{"─", '\xC4'}, {"┬", '\xC2'}, {"│", '\xB3'}, {"└", '\xC0'}, {"┘", '\xD9'}};
    std::string file;
    // By value, since the line is edited in place.
    for (std::string line : lines) {
        for (const auto& box : boxBytes) {
            // The search starts over after each replacement. It ends because no replacement byte
            // is the E2h with which the drawn characters begin in UTF-8.
            for (auto at = line.find(box.drawn); at != std::string::npos;
                 at = line.find(box.drawn)) {
                line.replace(at, box.drawn.size(), 1, box.byte);
            }
        }
        file += line + "\r\n";
    }
    return file;
}

// Refuses the first write call with failure and takes every later one.
FakeFileSystem::FailureHook refusedFirstWrite(FileFailure failure) {
    // The count lives in the hook. Calls of other kinds do not raise it, as the comparison in
    // front of the increment fails first.
    return [failure, writes = 0](FileCall call, std::string_view) mutable {
        return call == FileCall::write && ++writes == 1 ? failure : FileFailure::none;
    };
}

// A writer over a fresh fake disk, its listing open.
struct OpenListing {
    // Must stand before the writer: members are built in this order and torn down in reverse, so
    // the disk exists for as long as the writer refers to it.
    FakeFileSystem files;
    ListingWriter writer{files};

    OpenListing() { writer.openListing(); }
    // Closes first, because the last bytes are still in the writer's buffer and not yet on the
    // disk. An error at the close goes through to the test.
    std::string closedContents() {
        writer.closeListing();
        return files.contents(listing);
    }
};

// Each region heading brings its own two empty lines in front of the box, and the closing lines
// are two more. The node numbers are printed with a blank ahead and without leading zeros: "01"
// becomes " 1", and the board name still starts at column 6.
TEST(ListingWriter, WritesTheWorkedListing) {
    OpenListing run;
    ListingWriter& writer = run.writer;
    writer.writeDateLine(workedDate);
    writer.writeRegionHeading("101", "NORTH COAST");
    writer.writeNodeRow(NumberText("01"), "HARBOR LIGHT", "1-555-0100", "2400", "NORTH TOWN");
    writer.writeNodeRow(NumberText("12"), "THE BACK ROOM", "1-555-0142", "9600", "EAST BAY");
    writer.writeRegionHeading("102", "SOUTH COAST");
    writer.writeNodeRow(NumberText("05"), "HILLTOP", "1-555-0177", "1200", "HILLSIDE");
    writer.writeClosingLines();
    // The listing has passed 512 bytes but is not closed yet, so one full buffer has gone out and
    // the rest waits.
    EXPECT_EQ(run.files.writeSizes, std::vector<std::size_t>{512});
    const std::string written = run.closedContents();

    const std::string expected = fileOf({
        "                                            This file created on 11-05-1994",
        "",
        "",
        " ─┬──────────────────┬─ ",
        "  │ KORVANE NET: 101 │",
        "  └──────────────────┘ ",
        "   REGION: NORTH COAST",
        "",
        "NODE  BBS NAME                       PH. NUMBER      BAUD  LOCATION",
        "----  --------                       ----------      ----  --------",
        " 1   HARBOR LIGHT                    1-555-0100      2400  NORTH TOWN",
        " 12  THE BACK ROOM                   1-555-0142      9600  EAST BAY",
        "",
        "",
        " ─┬──────────────────┬─ ",
        "  │ KORVANE NET: 102 │",
        "  └──────────────────┘ ",
        "   REGION: SOUTH COAST",
        "",
        "NODE  BBS NAME                       PH. NUMBER      BAUD  LOCATION",
        "----  --------                       ----------      ----  --------",
        " 5   HILLTOP                         1-555-0177      1200  HILLSIDE",
        "",
        "",
    });
    EXPECT_EQ(written.size(), 776u);
    EXPECT_EQ(written, expected);
    // The close adds the remainder: 776 - 512 = 264 bytes.
    EXPECT_EQ(run.files.writeSizes, (std::vector<std::size_t>{512, 264}));
    // The listing did not exist before the open, so there was no old content to cut.
    EXPECT_TRUE(run.files.truncated.empty());
    EXPECT_FALSE(run.writer.isOpen());
    EXPECT_EQ(run.files.openHandleCount(), 0u);
}

// The date line is 44 spaces and 31 characters. Three line ends follow, one for the date line and
// two for the closing lines: 44 + 31 + 6 = 81 bytes.
TEST(ListingWriter, EmptyNodelistGivesDateAndClosingLines) {
    OpenListing run;
    run.writer.writeDateLine({2024, 2, 29});
    run.writer.writeClosingLines();
    const std::string written = run.closedContents();
    EXPECT_EQ(written, std::string(44, ' ') + "This file created on 02-29-2024\r\n\r\n\r\n");
    EXPECT_EQ(written.size(), 81u);
}

// Empty fields still get their tabs. The number takes 2 bytes and 57 spaces bring the row to 59,
// just before the location at column 60; an empty location adds nothing.
TEST(ListingWriter, EmptyRecordGivesABlankZeroAndPadding) {
    OpenListing run;
    run.writer.writeNodeRow(NumberText(""), "", "", "", "");
    EXPECT_EQ(run.closedContents(), " 0" + std::string(57, ' ') + "\r\n");
}

// Fields are put in at their own length, without padding: the bar of the box follows the network
// number after a single space, and an empty number leaves two spaces together.
TEST(ListingWriter, ShortHeadingFields) {
    const struct {
        std::string_view networkNumber;
        std::string_view regionName;
        std::string networkLine;
        std::string regionLine;
    } cases[] = {
        {"10", "X", "  \xB3 KORVANE NET: 10 \xB3", "   REGION: X"},
        {"", "", "  \xB3 KORVANE NET:  \xB3", "   REGION: "},
    };
    for (const auto& entry : cases) {
        OpenListing run;
        run.writer.writeRegionHeading(entry.networkNumber, entry.regionName);
        const std::string written = run.closedContents();
        // The line ends on both sides make the search match a whole line, not a part of a longer
        // one.
        EXPECT_NE(written.find("\r\n" + entry.networkLine + "\r\n"), std::string::npos);
        // The pattern runs on to NODE, which also pins the single empty line between the region
        // and the column titles.
        EXPECT_NE(written.find("\r\n" + entry.regionLine + "\r\n\r\nNODE"), std::string::npos);
    }
}

// The counter is zero-based and eight bits wide, so 257 letters leave 1. CR sets it back to 0; TAB
// and LF are written without being counted. tabToColumn(n) aims at n - 1: after "ab", column 5
// takes 2 spaces, while after "abcdef" column 3 is behind, so a line end and 2 spaces follow.
// Column and space numbers are taken modulo 255, which turns 258 into 3 and 255 spaces into none;
// zero and below do nothing.
TEST(ListingWriter, PrimitivesPlaceBytesAndCountColumns) {
    const struct {
        std::string name;
        std::function<void(ListingWriter&)> write;
        std::string bytes;
        int column;
    } cases[] = {
        {"text", [](ListingWriter& w) { w.putText("abc"); }, "abc", 3},
        {"empty text", [](ListingWriter& w) { w.putText(""); }, "", 0},
        {"CR restarts", [](ListingWriter& w) { w.putText("ab\rcd"); }, "ab\rcd", 2},
        {"TAB and LF stay", [](ListingWriter& w) { w.putText("a\tb\n"); }, "a\tb\n", 2},
        {"high bytes count", [](ListingWriter& w) { w.putText("\xC4\xB3\xFF"); }, "\xC4\xB3\xFF",
         3},
        {"counter wraps at 256", [](ListingWriter& w) { w.putText(std::string(257, 'x')); },
         std::string(257, 'x'), 1},
        {"no break in long text", [](ListingWriter& w) { w.putText(std::string(300, 'x')); },
         std::string(300, 'x'), 300 % 256},
        {"line end", [](ListingWriter& w) { w.putText("ab"), w.putLineEnd(); }, "ab\r\n", 0},
        {"tab forward", [](ListingWriter& w) { w.putText("ab"), w.tabToColumn(5); }, "ab  ", 4},
        {"tab to the counter", [](ListingWriter& w) { w.putText("abcd"), w.tabToColumn(5); },
         "abcd", 4},
        {"tab back breaks line", [](ListingWriter& w) { w.putText("abcdef"), w.tabToColumn(3); },
         "abcdef\r\n  ", 2},
        {"tab to column 0 or below", [](ListingWriter& w) { w.tabToColumn(0), w.tabToColumn(-4); },
         "", 0},
        {"tab column modulo 255", [](ListingWriter& w) { w.tabToColumn(258); }, "  ", 2},
        {"tab counts past TAB", [](ListingWriter& w) { w.putText("a\tb"), w.tabToColumn(6); },
         "a\tb   ", 5},
        {"tab from CR in text", [](ListingWriter& w) { w.putText("abcdef\rx"), w.tabToColumn(3); },
         "abcdef\rx ", 2},
        {"spaces", [](ListingWriter& w) { w.putText("ab"), w.putSpaces(3); }, "ab   ", 5},
        {"negative spaces", [](ListingWriter& w) { w.putSpaces(-3); }, "", 0},
        {"spaces modulo 255", [](ListingWriter& w) { w.putSpaces(257); }, "  ", 2},
        {"255 spaces are none", [](ListingWriter& w) { w.putSpaces(255); }, "", 0},
    };
    for (const auto& entry : cases) {
        // A fresh listing for each row, so the counter starts at 0 and the file holds this row's
        // bytes alone.
        OpenListing run;
        entry.write(run.writer);
        EXPECT_EQ(run.writer.columnCounter(), entry.column) << entry.name;
        EXPECT_EQ(run.closedContents(), entry.bytes) << entry.name;
    }
}

// A buffer filled to its last byte stays where it is. Flushing at the 512th byte instead of the
// 513th would move the point where an error is raised.
TEST(ListingWriter, FlushesOnlyWhenAByteFindsTheBufferFull) {
    OpenListing run;
    run.writer.putText(std::string(512, 'x'));
    EXPECT_TRUE(run.files.writeSizes.empty());
    // Here it is the close that sends the full buffer, in one write.
    EXPECT_EQ(run.closedContents(), std::string(512, 'x'));
    EXPECT_EQ(run.files.writeSizes, std::vector<std::size_t>{512});
}

// A node row is laid out in one piece behind the bytes the buffer holds. Wherever the buffer's
// end falls in it (in a field, between fields, between CR and LF, just after it), and whether
// the flush there goes through, is refused or finds the disk full, it leaves the error, the
// column counter and the bytes that its five statements leave.
TEST(ListingWriter, RowAcrossTheBufferEndActsAsItsStatements) {
    enum class Flush { taken, refused, diskFull };
    // Runs the row one way or the other on a fresh disk and gives back what a caller could notice,
    // so that the two ways can be compared as one value.
    const auto write = [](std::size_t lead, Flush flush, bool byStatements) {
        OpenListing run;
        // Set after the listing was opened, so the opening is not touched.
        if (flush == Flush::refused) {
            run.files.failure = refusedFirstWrite(FileFailure::accessDenied);
        } else if (flush == Flush::diskFull) {
            // Less than a full buffer, so the flush of 512 bytes is cut short at 300 and raises
            // the disk-full error.
            run.files.diskCapacity = 300;
        }
        run.writer.putText(std::string(lead, 'x'));
        // With a lead of at most 510 this brings the buffer to 512 bytes at most, so no flush
        // comes before the row itself.
        run.writer.putLineEnd();
        // Covers the row alone, so the number is the one the row raised, or 0.
        const int error = raisedError([&] {
            if (!byStatements) {
                run.writer.writeNodeRow(" 12", "Foghorn Forum", "(555) 555-0114", "1200",
                                        "    Kelpwater CA");
                return;
            }
            run.writer.putText(" 12");
            // The row's own columns, taken from the same constants, so a moved column does not
            // break the comparison.
            run.writer.tabToColumn(listingColumns::boardName);
            run.writer.putText("Foghorn Forum");
            run.writer.tabToColumn(listingColumns::telephoneNumber);
            run.writer.putText("(555) 555-0114");
            run.writer.tabToColumn(listingColumns::baud);
            run.writer.putText("1200");
            run.writer.tabToColumn(listingColumns::location);
            run.writer.putText("    Kelpwater CA");
            run.writer.putLineEnd();
        });
        // Taken before the text below, which would move it.
        const int column = run.writer.columnCounter();
        // Shows the state the row left behind: text that follows lands in the right place only if
        // both ways kept the same bytes in the buffer. It may raise, as the listing is already
        // closed after a full disk, so the error is caught and dropped.
        raisedError([&] { run.writer.putText("end"); });
        raisedError([&] { run.writer.closeListing(); });
        return std::tuple{error, column, run.files.contents(listing)};
    };
    // The row and its line end are 77 bytes; the lead and its line end fill 422 to 512 bytes.
    for (std::size_t lead = 420; lead <= 510; ++lead) {
        for (const Flush flush : {Flush::taken, Flush::refused, Flush::diskFull}) {
            EXPECT_EQ(write(lead, flush, false), write(lead, flush, true))
                << "lead " << lead << ", flush " << static_cast<int>(flush);
        }
    }
}

// The old listing survives until the first flush, so a run that stops before then has not lost it.
TEST(ListingWriter, ReplacesALongerFileAtTheFirstFlush) {
    FakeFileSystem files;
    files.addFile(listing, std::string(2000, 'o'));
    ListingWriter writer(files);
    writer.openListing();
    writer.writeDateLine(workedDate);
    // The date line is 77 bytes and still in the buffer, so the disk has not changed.
    EXPECT_EQ(files.contents(listing), std::string(2000, 'o'));
    writer.closeListing();
    // Without the cut, what is left of the 2000 old bytes would trail the new line.
    EXPECT_EQ(files.contents(listing),
              std::string(44, ' ') + "This file created on 11-05-1994\r\n");
    EXPECT_EQ(files.truncated, std::vector<std::string>{std::string(listing)});
}

// The cut does not hang on there being bytes to write: closing with an empty buffer empties the
// old file and makes no write call.
TEST(ListingWriter, ClosingAnUntouchedListingCutsIt) {
    FakeFileSystem files;
    files.addFile(listing, "old");
    ListingWriter writer(files);
    writer.openListing();
    writer.closeListing();
    EXPECT_EQ(files.contents(listing), "");
    EXPECT_TRUE(files.writeSizes.empty());
}

// Opening creates the file at once, before any text is put.
TEST(ListingWriter, CreatesAMissingListing) {
    FakeFileSystem files;
    ListingWriter writer(files);
    writer.openListing();
    EXPECT_TRUE(files.exists(listing));
    EXPECT_TRUE(writer.isOpen());
    EXPECT_EQ(writer.columnCounter(), 0);
    // Created empty, it is not cut as well.
    writer.putText(std::string(513, 'x'));
    // The 513th byte forced one flush and the close sends that last byte, so both kinds of write
    // have run by the time the cut is checked.
    writer.closeListing();
    EXPECT_EQ(files.contents(listing), std::string(513, 'x'));
    EXPECT_TRUE(files.truncated.empty());
}

// A disk that takes part of a write ends the listing: the writer closes it by itself, and the
// bytes it did not get out are not tried again.
TEST(ListingWriter, ShortWriteClosesTheListing) {
    OpenListing run;
    run.files.diskCapacity = 100;
    // More than the 512 bytes of the buffer, so the flush comes inside this statement and not at
    // the close.
    EXPECT_EQ(raisedError([&] { run.writer.putText(std::string(600, 'x')); }), 61);
    EXPECT_FALSE(run.writer.isOpen());
    EXPECT_EQ(run.files.openHandleCount(), 0u);
    EXPECT_EQ(run.files.contents(listing), std::string(100, 'x'));
    // The listing is closed by now, so a further statement fails as it would on one that was not
    // opened, while the close below has nothing to do and passes.
    EXPECT_EQ(raisedError([&] { run.writer.writeClosingLines(); }), 52);
    EXPECT_EQ(raisedError([&] { run.writer.closeListing(); }), 0);
    // The size asked for is recorded, not the 100 bytes taken, and there is just the one attempt.
    EXPECT_EQ(run.files.writeSizes, std::vector<std::size_t>{512});
}

// The same error when the short write happens in the close itself; the handle must be given back
// although the call raises.
TEST(ListingWriter, ShortWriteAtClose) {
    OpenListing run;
    run.files.diskCapacity = 10;
    run.writer.putText(std::string(20, 'x'));
    EXPECT_EQ(raisedError([&] { run.writer.closeListing(); }), 61);
    EXPECT_FALSE(run.writer.isOpen());
    EXPECT_EQ(run.files.openHandleCount(), 0u);
    EXPECT_EQ(run.files.contents(listing), std::string(10, 'x'));
}

// Unlike a full disk, a refused write leaves the listing usable. The 5 bytes of the first text and
// 507 of the second fill the buffer; the next byte starts the flush, which is refused, and the
// rest of the statement is not carried out.
TEST(ListingWriter, RefusedWriteDropsItsBytesAndKeepsTheListingOpen) {
    OpenListing run;
    run.files.failure = refusedFirstWrite(FileFailure::accessDenied);
    run.writer.putText("abc\r\n");
    EXPECT_EQ(raisedError([&] { run.writer.putText(std::string(600, 'x')); }), 75);
    EXPECT_TRUE(run.writer.isOpen());
    // 507 bytes went in before the flush; the 8-bit counter stands at 507 - 256.
    EXPECT_EQ(run.writer.columnCounter(), 251);
    run.writer.putLineEnd();
    // The 512 refused bytes are gone from the buffer, so the line end put afterwards is all that
    // reaches the file.
    EXPECT_EQ(run.closedContents(), "\r\n");
    // The refused attempt is in the list as well, followed by the 2 bytes of the line end.
    EXPECT_EQ(run.files.writeSizes, (std::vector<std::size_t>{512, 2}));
}

// At a close the listing does not stay open after a refusal, unlike in the middle of a run: the
// handle is released and then the error is raised.
TEST(ListingWriter, RefusedWriteAtCloseClosesFirst) {
    OpenListing run;
    run.files.failure =
        FakeFileSystem::failing(FileCall::write, listing, FileFailure::driveNotReady);
    run.writer.putText("abc");
    EXPECT_EQ(raisedError([&] { run.writer.closeListing(); }), 71);
    EXPECT_FALSE(run.writer.isOpen());
    EXPECT_EQ(run.files.openHandleCount(), 0u);
    // Quiet although the disk would still refuse a write, so the lost bytes are not tried a second
    // time.
    EXPECT_EQ(raisedError([&] { run.writer.closeListing(); }), 0);
}

// Some of these statements put no bytes at all, such as an empty text or zero spaces. They must
// raise error 52 all the same, so the test for an open listing comes before the look at the
// argument.
TEST(ListingWriter, EveryStatementNeedsAnOpenListing) {
    const std::function<void(ListingWriter&)> statements[] = {
        [](ListingWriter& w) { w.putText(""); },
        [](ListingWriter& w) { w.putLineEnd(); },
        [](ListingWriter& w) { w.tabToColumn(1); },
        [](ListingWriter& w) { w.putSpaces(0); },
        [](ListingWriter& w) { w.writeDateLine(workedDate); },
        [](ListingWriter& w) { w.writeRegionHeading("1", "A"); },
        [](ListingWriter& w) { w.writeNodeRow(" 1", "", "", "", ""); },
        [](ListingWriter& w) { w.writeClosingLines(); },
    };
    for (const auto& statement : statements) {
        FakeFileSystem files;
        ListingWriter writer(files);
        EXPECT_EQ(raisedError([&] { statement(writer); }), 52);
        // A statement must not create the file on its own.
        EXPECT_FALSE(files.exists(listing));
    }
}

// Which error each failure of the file system raises, by the step of the listing it strikes.
enum class WriterStep { opening, creating, reopening, writing, closing };

using WriterFailureCase = FileFailureCase<WriterStep>;
// Takes a listing through open, text and close, with one refusal at the step that the row names.
class WriterFailures : public FileFailureTable<WriterStep> {};

TEST_P(WriterFailures, RaiseTheirError) {
    const auto [step, failure, error] = GetParam();
    // Only a missing listing is created and opened again, the second open of the run.
    const bool created = step == WriterStep::creating || step == WriterStep::reopening;
    if (!created) {
        // An existing file lets the first open go through, so the writer does not go on to create
        // one.
        files.addFile(listing, "old");
    }
    // The first open is right for the opening step, where the listing exists and nothing is
    // created.
    RefusedCall refused{FileCall::openForWriting};
    if (step == WriterStep::creating) {
        refused = {FileCall::createFile};
    } else if (step == WriterStep::reopening) {
        // The first open finds no file and still counts, so the open that follows the creation is
        // the second.
        refused = {FileCall::openForWriting, 2};
    } else if (step == WriterStep::writing) {
        refused = {FileCall::write};
    } else if (step == WriterStep::closing) {
        refused = {FileCall::close};
    }
    ListingWriter writer(files);
    EXPECT_EQ(errorWhenRefused(refused,
                               [&] {
                                   writer.openListing();
                                   // One byte more than the buffer holds, so a write happens here
                                   // and not first at the close. A refused write then raises from
                                   // this statement, and the close below is not reached.
                                   writer.putText(std::string(513, 'x'));
                                   writer.closeListing();
                               }),
              error);
    // A refused write keeps the listing open, a full disk closes it. After the other failures
    // nothing stays open, whether the listing was not opened at all or was given up by the close.
    const bool staysOpen = step == WriterStep::writing && failure != FileFailure::diskFull;
    EXPECT_EQ(writer.isOpen(), staysOpen);
    EXPECT_EQ(files.openHandleCount(), staysOpen ? 1u : 0u);
}

using enum FileFailure;
using enum WriterStep;

// The step decides the number: diskFull is 67 when the file cannot be created but 61 when a write
// fails. There is no row for missing at the opening, since that is the case in which the writer
// creates the file.
INSTANTIATE_TEST_SUITE_P(
    Table, WriterFailures,
    testing::Values(
        WriterFailureCase{opening, pathNotFound, 76},
        WriterFailureCase{opening, sharingViolation, 70},
        WriterFailureCase{opening, accessDenied, 75}, WriterFailureCase{opening, foreignLink, 75},
        WriterFailureCase{opening, noFreeHandle, 67}, WriterFailureCase{opening, directoryFull, 67},
        WriterFailureCase{opening, noMemory, 7}, WriterFailureCase{opening, writeProtected, 70},
        WriterFailureCase{opening, unknownUnit, 68}, WriterFailureCase{opening, writeFault, 25},
        WriterFailureCase{opening, driveNotReady, 71},
        WriterFailureCase{opening, unknownMedium, 72}, WriterFailureCase{opening, diskFailure, 57},
        WriterFailureCase{creating, directoryFull, 67},
        WriterFailureCase{creating, noFreeHandle, 67}, WriterFailureCase{creating, diskFull, 67},
        WriterFailureCase{creating, accessDenied, 75}, WriterFailureCase{creating, missing, 53},
        WriterFailureCase{creating, pathNotFound, 76},
        WriterFailureCase{creating, writeProtected, 70},
        WriterFailureCase{creating, driveNotReady, 71}, WriterFailureCase{reopening, missing, 53},
        WriterFailureCase{reopening, accessDenied, 75},
        WriterFailureCase{reopening, noFreeHandle, 67}, WriterFailureCase{writing, diskFull, 61},
        WriterFailureCase{writing, sharingViolation, 70},
        WriterFailureCase{writing, accessDenied, 75},
        WriterFailureCase{writing, writeProtected, 70}, WriterFailureCase{writing, unknownUnit, 68},
        WriterFailureCase{writing, writeFault, 25}, WriterFailureCase{writing, driveNotReady, 71},
        WriterFailureCase{writing, unknownMedium, 72}, WriterFailureCase{writing, diskFailure, 57},
        WriterFailureCase{closing, diskFailure, 57}, WriterFailureCase{closing, writeFault, 25},
        WriterFailureCase{closing, sharingViolation, 70},
        WriterFailureCase{closing, accessDenied, 75}));

// Each of the two files sets one flag, and both must give error 75 at the opening, before any text
// is put.
TEST(ListingWriter, ReadOnlyOrFolderListingIsRefused) {
    for (const FakeFile& file : {FakeFile{"", false, true}, FakeFile{"", true, false}}) {
        FakeFileSystem files;
        // Put straight into the disk's table, so that the flags come with the file.
        files.files[std::string(listing)] = file;
        ListingWriter writer(files);
        EXPECT_EQ(raisedError([&] { writer.openListing(); }), 75);
        EXPECT_FALSE(writer.isOpen());
    }
}

// Another account's link is refused as an open refused otherwise is, and the error says
// whose link it is, for the line on standard error.
TEST(ListingWriter, ForeignLinkIsRefusedAndSaysWhy) {
    FakeFileSystem files;
    files.failure =
        FakeFileSystem::failing(FileCall::openForWriting, listing, FileFailure::foreignLink);
    ListingWriter writer(files);
    // Caught here and not through raisedError, which gives just the number: the name and the
    // reason are needed too.
    try {
        writer.openListing();
        // Without this an open that went through would skip the checks in the handler and go
        // unnoticed there.
        ADD_FAILURE() << "the open went through";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 75);
        EXPECT_EQ(error.detail().name, "TALMERIX.BBS");
        EXPECT_EQ(error.detail().reason, "a symbolic link that belongs to another account");
    }
    EXPECT_FALSE(writer.isOpen());
}

}  // namespace
}  // namespace talmerix

/*
 * Runs the whole conversion over fakes and checks what a user would find afterwards: the exit
 * status, the listing, the staging file, the screen text and the error line. RunFixture owns the
 * fakes, and its fake interpreter acts out the COPY and DEL commands, so a test steers a run by
 * preparing files, replacing starter.onStart or installing files.failure before it calls run().
 * The run copies the nodelist to the staging file, converts that copy into the listing, then
 * deletes it. Most groups below break one step of that chain and check what is kept, removed and
 * reported.
 */
#include "helpers/CaseName.h"
#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/ConsoleTranscript.h"
#include "console/ErrorTrap.h"
#include "errors/ErrorNumbers.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeHost.h"
#include "fakes/FakeProcessStarter.h"
#include "fakes/FakeStandardStreams.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeTerminalGuard.h"

namespace talmerix {
namespace {

constexpr const char* nodelistName = "NODELIST.BBS";
constexpr const char* stagingName = "NODELIST.TMP";
constexpr const char* listingName = "TALMERIX.BBS";

// Built from the date the fixture's constructor sets on the fake clock; change both together.
const std::string dateLine = std::string(44, ' ') + "This file created on 11-05-1994\r\n";
// Two empty lines end a listing, also one whose conversion was cut short by an error in the data.
const std::string closingLines = "\r\n\r\n";
const std::string closingMessage = "TALMERIX.BBS file has been created. \r\n";

const std::string sampleNodelist =
    "REGION 104         Northern Mountain Area\r\n"
    "17    2400Example Board                   (555) 555-0100Mountain View CA\r\n"
    "23    9600Second Board                    (555) 555-0123     Lakeside MN\r\n";
// Guards the column layout of the sample: 72 characters and the literal's final zero make 73. The
// node number starts at column 0, the baud rate at 6, the name at 10, the phone number at 42 and
// the location at 56, so a lost space would shift the fields after it.
static_assert(sizeof("23    9600Second Board                    (555) 555-0123     Lakeside MN") ==
              73);

// One run of the program over fake files, clock, terminal and interpreter. The fake
// interpreter carries out the two staging commands on the fake disk.
class RunFixture : public ::testing::Test {
protected:
    RunFixture() {
        clock.date = CalendarDate{1994, 11, 5};
        // With the output redirected an error report does not wait for a key; the tests of the key
        // prompt set this back to false.
        streams.outputIsRedirected = true;
        starter.onStart = [this](const StartCall& call) { interpret(call); };
    }

    int run() {
        // A new host is built for each run over the same fakes, so files, calls and output carry
        // over when a test runs more than once. Such a test resets whatever it compares.
        FakeHost fake(files, clock, streams, terminal, guard, starter);
        fake.host.environment = environment;
        fake.host.fallbackInterpreter = [] {
            return std::string("/opt/talmerix/bin/talmerix-cmd");
        };
        return ConversionRun(fake.host);
    }

    // Returns void because ASSERT_EQ leaves the function with a plain return. The command text is
    // the third argument, after the interpreter's name and its switch. A COPY without a nodelist
    // makes no file yet leaves the outcome alone, like an interpreter that ran and found nothing
    // to copy.
    void interpret(const StartCall& call) {
        ASSERT_EQ(call.arguments.size(), 3u);
        const std::string& command = call.arguments[2];
        if (command.rfind("COPY ", 0) == 0 && files.exists(nodelistName)) {
            files.addFile(stagingName, files.contents(nodelistName));
        } else if (command.rfind("DEL ", 0) == 0) {
            if (failDelete) {
                // The starter is changed from inside its own callback, so the outcome set here has
                // to count for the very start that is being acted out.
                starter.outcome = StartOutcome::failed;
                starter.failureReason = "Exec format error";
            } else {
                files.files.erase(stagingName);
            }
        }
    }

    bool reported(int number) const {
        // Only the first 20 characters of the report are looked for, so a match says which error
        // was reported and nothing about the text that follows.
        return streams.output.find(ErrorTrap::fatalReport(number, {}).substr(0, 20)) !=
               std::string::npos;
    }
    bool closingShown() const { return streams.output.find(closingMessage) != std::string::npos; }

    FakeFileSystem files;
    FakeClock clock;
    FakeStandardStreams streams;
    FakeTerminal terminal;
    FakeTerminalGuard guard;
    FakeProcessStarter starter;
    // Holds no COMSPEC, so the run uses the fallback interpreter unless a test adds one.
    std::vector<std::string> environment{"PATH=/usr/bin", "HOME=/home/sysop"};
    bool failDelete = false;
};

TEST_F(RunFixture, NormalRunConvertsTheStagingCopyAndDeletesIt) {
    files.addFile(nodelistName, sampleNodelist);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(streams.errorOutput, "");

    const std::string listing = files.contents(listingName);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // listing begins with the text.
    EXPECT_EQ(listing.rfind(dateLine + "\r\n\r\n \xC4\xC2", 0), 0u);
    EXPECT_NE(listing.find("  \xB3 KORVANE NET: 104 \xB3\r\n"), std::string::npos);
    EXPECT_NE(listing.find("   REGION: Northern Mountain Area\r\n"), std::string::npos);
    // The row reorders the record: the baud rate, second in the nodelist, comes after the phone
    // number. The first 59 columns are 5 for the node number, 32 for the name, 16 for the phone
    // number and 6 for the baud rate; the location follows unpadded.
    EXPECT_NE(listing.find(" 17  Example Board                   (555) 555-0100  2400  "
                           "Mountain View CA\r\n"),
              std::string::npos);
    EXPECT_NE(listing.find(" 23  Second Board                    (555) 555-0123  9600  "
                           "     Lakeside MN\r\n"),
              std::string::npos);
    // The last 8 characters are MN with its line end, 4, and the two empty lines, 4, so nothing
    // stands between the last row and the closing lines.
    EXPECT_EQ(listing.substr(listing.size() - 8), "MN\r\n" + closingLines);

    EXPECT_FALSE(files.exists(stagingName));
    EXPECT_EQ(files.contents(nodelistName), sampleNodelist);
    EXPECT_EQ(files.openHandleCount(), 0u);
    EXPECT_TRUE(closingShown());
    EXPECT_EQ(streams.output.find("\r\nIllegal"), std::string::npos);
    EXPECT_EQ(streams.keyWaits, 0);

    // Exactly two starts, the copy before the delete; a third would mean the run called the
    // interpreter for something else.
    ASSERT_EQ(starter.calls.size(), 2u);
    EXPECT_EQ(starter.calls[0].path, "/opt/talmerix/bin/talmerix-cmd");
    EXPECT_EQ(starter.calls[0].arguments[2], "COPY NODELIST.BBS NODELIST.TMP>NUL");
    EXPECT_EQ(starter.calls[1].arguments[2], "DEL NODELIST.TMP>NUL");
    EXPECT_EQ(starter.calls[0].environment, environment);
}

// The runs that end normally although the data ended early: "Input past end of file".
struct EndOfDataCase {
    const char* name;
    // Stored as the nodelist; it reaches the converter through the fake interpreter's copy.
    std::string staging;
    // The complete expected listing, compared byte for byte.
    std::string listing;
};
// GoogleTest calls this to print a parameter, so a failure shows the case's name instead of raw
// bytes.
void PrintTo(const EndOfDataCase& c, std::ostream* out) {
    *out << c.name;
}

// RunFixture is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class EndOfData : public RunFixture, public ::testing::WithParamInterface<EndOfDataCase> {};

TEST_P(EndOfData, EndsLikeANormalRun) {
    files.addFile(nodelistName, GetParam().staging);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(files.contents(listingName), GetParam().listing);
    EXPECT_FALSE(files.exists(stagingName));
    EXPECT_TRUE(closingShown());
}

// The region text is the last 22 characters of the line. The sample's Northern Mountain Area fills
// them exactly, but this line has 24 characters, so it loses its first two and shows GION 104
// before the name. The box is 18 wide for the 16 characters of the net's text and a space on
// either side.
const std::string headingOf104 =
    "\r\n\r\n \xC4\xC2" + std::string(18, '\xC4') + "\xC2\xC4 \r\n" +
    "  \xB3 KORVANE NET: 104 \xB3\r\n" + "  \xC0" + std::string(18, '\xC4') + "\xD9 \r\n" +
    "   REGION: GION 104         Lakes\r\n\r\n" +
    "NODE  BBS NAME                       PH. NUMBER      BAUD  LOCATION\r\n" +
    "----  --------                       ----------      ----  --------\r\n";

// The Ctrl-Z literal is split because a hex escape takes in the hex digits after it, and 17 would
// become part of it. Spaces alone give no row, but an empty line before them is a record: its row
// has node number 0 and blanks up to column 59, 2 + 57, where the location would start.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfData,
    ::testing::Values(EndOfDataCase{"Empty", "", dateLine + closingLines},
                      EndOfDataCase{"CtrlZFirst",
                                    "\x1A"
                                    "17    2400",
                                    dateLine + closingLines},
                      EndOfDataCase{"OnlySpaces", "   ", dateLine + closingLines},
                      EndOfDataCase{"LastRecordIsARegion", "REGION 104         Lakes\r\n",
                                    dateLine + headingOf104 + closingLines},
                      EndOfDataCase{
                          "SpacesAfterTheLastLineEnd", "\r\n   ",
                          dateLine + " 0" + std::string(57, ' ') + "\r\n" + closingLines}),
    CaseName());

TEST_F(RunFixture, TwoRegionLinesInARowGiveOneHeadingAndANodeRow) {
    files.addFile(nodelistName, "REGION 104         Lakes\r\nREGION 105         Hills\r\n");
    EXPECT_EQ(run(), 0);
    const std::string listing = files.contents(listingName);
    EXPECT_NE(listing.find("   REGION: GION 104         Lakes\r\n"), std::string::npos);
    EXPECT_EQ(listing.find("KORVANE NET: 105"), std::string::npos);
    // The line after a region line becomes a node row whatever it holds. Its text does not start
    // with a number, so the node number is 0 and the region words land in the name column.
    EXPECT_NE(listing.find("\r\n 0   REGION 105         Hills "), std::string::npos);
}

// A control byte moves no column, so the fields after it stand where the channel's counter puts
// them: the row after a region line is the record read after it, and its bytes are its own.
TEST_F(RunFixture, ControlByteInTheNodeLineAfterARegionLineKeepsTheColumnRules) {
    files.addFile(
        nodelistName,
        "REGION 104         Lakes\r\n"
        "17    2400Bo\x1Brd                           (555) 555-0100Mountain View CA\r\n");
    EXPECT_EQ(run(), 0);
    // The name has 5 bytes but fills 4 columns, since the escape byte moves none. The 25 + 3 = 28
    // spaces bring it to the 32 columns a name takes, so the phone number lines up with the other
    // rows.
    EXPECT_NE(files.contents(listingName)
                  .find(" 17  Bo\x1Brd" + std::string(25 + 3, ' ') +
                        "(555) 555-0100  2400  Mountain View CA\r\n"),
              std::string::npos);
}

// The reader vouches for the records it scans whole in its buffer, and their rows skip their
// own look for control bytes; read a byte at a time it vouches for none. Both runs must write
// the same listing over node lines with a control byte in each field, unquoted, quoted and
// after a comma, so no record the rows trust holds one.
TEST_F(RunFixture, ListingIsTheSameWhetherTheReaderVouchesForItsRecordsOrNot) {
    const std::string line =
        "17    2400Example Board                   (555) 555-0100Mountain View CA";
    std::string nodelist = "REGION 104         Lakes\r\n";
    // Positions in the 72-character line: 0 and 1 are in the node number, 8 in the baud rate, 20
    // in the name, 45 in the phone number, and 62 and 71 in the location, 71 being its last
    // character.
    const std::size_t places[] = {0, 1, 8, 20, 45, 62, 71};
    for (char control = '\x01'; control < ' '; ++control) {
        for (const std::size_t place : places) {
            std::string node = line;
            node[place] = control;
            // The same record goes in plain, then in quotes, then after a comma, because these
            // forms split into fields differently.
            nodelist.append(node).append("\r\n\"").append(node).append("\"\r\n");
            nodelist.append("Board, ").append(node).append("\r\n");
        }
    }
    // Only the read size differs between the two calls. The second run writes over the listing of
    // the first, so the text is returned by the lambda and kept by the caller.
    const auto listingRead = [&](std::size_t readChunk) {
        files.addFile(nodelistName, nodelist);
        files.readChunk = readChunk;
        EXPECT_EQ(run(), 0);
        return files.contents(listingName);
    };
    // One MiB is more than the whole nodelist, so a single read can bring in complete records; a
    // chunk of 1 byte never does.
    const std::string vouched = listingRead(std::size_t{1} << 20);
    EXPECT_EQ(vouched, listingRead(1));
}

// The listing the run makes is readable by no one the nodelist keeps out; one that exists
// keeps its own rights.
TEST_F(RunFixture, NewListingGetsTheNodelistsReadersOnly) {
    files.addFile(nodelistName, sampleNodelist);
    files.files[nodelistName].readers = 0400;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(files.files[listingName].readers, 0400);
    // The nodelist now has other rights than the listing, so a second run that copied them again
    // would show up as 0440.
    files.files[nodelistName].readers = 0440;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(files.files[listingName].readers, 0400) << "an existing listing keeps its rights";
}

// Another account can read a listing of its own whatever its rights: the run writes into
// one only when that account may read the nodelist too. Root reads everything anyway.
TEST_F(RunFixture, ListingOfAnotherAccountIsWrittenOnlyWhenItMayReadTheNodelist) {
    constexpr AccountNumber other = 2000;
    struct Case {
        AccountNumber listingOwner;
        AccountNumber nodelistOwner;
        ReadPermissions nodelistReaders;
        bool written;
    };
    // For a listing of another account, the read right for everyone (0604) is enough, while a
    // right for the group (0640) is not. Owning the nodelist is enough too. Root's listing and the
    // running account's own are written even with 0600.
    for (const Case& c :
         {Case{other, FakeFile::runningAccount, 0600, false},
          Case{other, FakeFile::runningAccount, 0640, false},
          Case{other, FakeFile::runningAccount, 0604, true}, Case{other, other, 0600, true},
          Case{0, FakeFile::runningAccount, 0600, true},
          Case{FakeFile::runningAccount, FakeFile::runningAccount, 0600, true}}) {
        const std::string where = "listing of " + std::to_string(c.listingOwner) +
                                  ", nodelist of " + std::to_string(c.nodelistOwner) + " for " +
                                  std::to_string(c.nodelistReaders);
        // A fresh disk for each row of the table, as the listing and the owners of the row before
        // would otherwise decide this one.
        files = FakeFileSystem{};
        files.addFile(nodelistName, sampleNodelist);
        files.files[nodelistName].owner = c.nodelistOwner;
        files.files[nodelistName].readers = c.nodelistReaders;
        files.addFile(listingName, "old listing");
        files.files[listingName].owner = c.listingOwner;
        streams.errorOutput.clear();
        EXPECT_EQ(run(), c.written ? 0 : errorNumber::pathFileAccessError) << where;
        if (c.written) {
            EXPECT_NE(files.contents(listingName), "old listing") << where;
            continue;
        }
        EXPECT_EQ(files.contents(listingName), "old listing") << where;
        EXPECT_EQ(files.openHandleCount(), 0u) << where;
        EXPECT_EQ(streams.errorOutput,
                  "talmerix: error 75: Path/File access error: TALMERIX.BBS (the listing) in "
                  "/srv/bbs: a file of another account, who may not read the nodelist\n")
            << where;
    }
}

TEST_F(RunFixture, MissingStagingFileReportsFileNotFoundAndTouchesNothing) {
    // No nodelist is added, so the fake COPY makes nothing and the run finds no staging file.
    files.addFile(listingName, "old listing");
    // Offered to the run as the system's reason; the exact error line below shows that it is left
    // out for a missing file.
    files.failureReason = "No such file or directory";
    EXPECT_EQ(run(), errorNumber::fileNotFound);
    EXPECT_TRUE(reported(errorNumber::fileNotFound));
    EXPECT_EQ(streams.errorOutput,
              "talmerix: error 53: File not found: NODELIST.TMP (the staging copy of "
              "NODELIST.BBS) in /srv/bbs\n")
        << "the message says the file is missing; the system's words would repeat it";
    EXPECT_FALSE(reported(errorNumber::badFileNameOrNumber));
    EXPECT_EQ(files.contents(listingName), "old listing");
    EXPECT_FALSE(files.exists(stagingName));
    EXPECT_FALSE(closingShown());
    EXPECT_EQ(starter.calls.size(), 1u) << "no delete after a failed start of the run";
}

// A staging file that this run's copy did not make is never converted: one left by an
// earlier run is removed before the copy, and what an interpreter ended by a signal left
// is removed after it. Either way a failed copy leaves the listing as it was.
struct StaleStagingCase {
    const char* name;
    bool nodelistThere;
    // What the starter reports for the COPY, independent of what the fake copy did to the disk.
    StartOutcome copyEnd;
    int exitStatus;
};
void PrintTo(const StaleStagingCase& c, std::ostream* out) {
    *out << c.name;
}

class StaleStaging : public RunFixture, public ::testing::WithParamInterface<StaleStagingCase> {};

TEST_P(StaleStaging, OnlyAFinishedCopyOfThisRunIsConverted) {
    const StaleStagingCase& c = GetParam();
    files.addFile(stagingName, "REGION 9          Last week\r\n1     2400Old Board\r\n");
    files.addFile(listingName, "old listing");
    if (c.nodelistThere) {
        files.addFile(nodelistName, sampleNodelist);
    }
    // Replaces the fixture's callback. The outcome is set after interpret and on both commands,
    // because it stays in the starter until changed: without the reset to ended, the delete would
    // end like the copy.
    starter.onStart = [this, &c](const StartCall& call) {
        interpret(call);
        starter.outcome = call.arguments[2].starts_with("COPY") ? c.copyEnd : StartOutcome::ended;
    };
    EXPECT_EQ(run(), c.exitStatus);
    // The first removal is the run's own and not the interpreter's: the fake DEL erases the file
    // directly.
    EXPECT_EQ(files.removed.front(), stagingName);
    if (c.exitStatus == 0) {
        EXPECT_NE(files.contents(listingName).find("Second Board"), std::string::npos);
        EXPECT_TRUE(closingShown());
    } else {
        EXPECT_TRUE(reported(c.exitStatus));
        EXPECT_EQ(files.contents(listingName), "old listing");
    }
    EXPECT_EQ(files.contents(listingName).find("Old Board"), std::string::npos);
    EXPECT_FALSE(files.exists(stagingName));
}

// In CopyEndedBySignal the fake copy is complete and of the right size, so the signal alone is the
// reason not to convert it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleStaging,
    ::testing::Values(StaleStagingCase{"FreshCopyReplacesIt", true, StartOutcome::ended, 0},
                      StaleStagingCase{"NodelistMissing", false, StartOutcome::ended,
                                       errorNumber::fileNotFound},
                      StaleStagingCase{"CopyEndedBySignal", true, StartOutcome::endedBySignal,
                                       errorNumber::fileNotFound}),
    CaseName());

// Whatever interpreter made it, only a staging file of the nodelist's size after the copy is
// converted: anything else is removed and the run ends as when the copy left nothing.
struct IncompleteCopyCase {
    const char* name;
    // Changes the disk after the fake COPY has finished and before the run looks at the result.
    std::function<void(FakeFileSystem&)> afterCopy;
};
void PrintTo(const IncompleteCopyCase& c, std::ostream* out) {
    *out << c.name;
}

class IncompleteCopy : public RunFixture,
                       public ::testing::WithParamInterface<IncompleteCopyCase> {};

TEST_P(IncompleteCopy, IsRemovedAndNeverConverted) {
    files.addFile(nodelistName, sampleNodelist);
    files.addFile(listingName, "old listing");
    starter.onStart = [this](const StartCall& call) {
        interpret(call);
        if (call.arguments[2].starts_with("COPY")) {
            GetParam().afterCopy(files);
        }
    };
    EXPECT_EQ(run(), errorNumber::fileNotFound);
    EXPECT_TRUE(reported(errorNumber::fileNotFound));
    EXPECT_EQ(files.contents(listingName), "old listing");
    EXPECT_FALSE(files.exists(stagingName));
    // Just the copy was started: the run removes the bad staging file itself, without a DEL
    // command.
    EXPECT_EQ(starter.calls.size(), 1u);
}

// The first three cases differ in size alone: 60 bytes instead of the full sample, one record too
// many, or a good copy beside a nodelist that has since become shorter. In the next two the
// nodelist's size cannot be learnt, so there is nothing to compare the copy with.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncompleteCopy,
    ::testing::Values(
        IncompleteCopyCase{
            "CutShort",
            [](FakeFileSystem& disk) { disk.addFile(stagingName, sampleNodelist.substr(0, 60)); }},
        IncompleteCopyCase{"Longer",
                           [](FakeFileSystem& disk) {
                               disk.addFile(stagingName, sampleNodelist + "9     2400Extra\r\n");
                           }},
        IncompleteCopyCase{
            "NodelistReplacedMeanwhile",
            [](FakeFileSystem& disk) { disk.addFile(nodelistName, "REGION 1   New\r\n"); }},
        IncompleteCopyCase{"NodelistGoneMeanwhile",
                           [](FakeFileSystem& disk) { disk.files.erase(nodelistName); }},
        IncompleteCopyCase{"NodelistCannotBeLookedAt",
                           [](FakeFileSystem& disk) {
                               disk.failure = FakeFileSystem::failing(
                                   FileCall::status, nodelistName, FileFailure::diskFailure);
                           }},
        // What is no regular file has no size, as an empty nodelist has none: a FIFO or a
        // folder that a foreign interpreter left is still no copy.
        IncompleteCopyCase{"StagingFifoBesideAnEmptyNodelist",
                           [](FakeFileSystem& disk) {
                               disk.addFile(nodelistName, "");
                               disk.files[stagingName] = FakeFile{.contents = "", .isFifo = true};
                           }},
        IncompleteCopyCase{"NodelistNoFileBesideAnEmptyCopy",
                           [](FakeFileSystem& disk) {
                               disk.files[nodelistName] =
                                   FakeFile{.contents = "", .isFolder = true};
                               disk.addFile(stagingName, "");
                           }}),
    CaseName());

// A nodelist that is another account's link is not converted whatever the interpreter made of
// it, and the line says so.
TEST_F(RunFixture, NodelistThatIsAnotherAccountsLinkIsFileNotFound) {
    files.addFile(nodelistName, sampleNodelist);
    files.addFile(listingName, "old listing");
    // Makes looking at the nodelist fail with the link's reason; the file itself is complete, so
    // its contents cannot be what stops the run.
    files.failure =
        FakeFileSystem::failing(FileCall::status, nodelistName, FileFailure::foreignLink);
    EXPECT_EQ(run(), errorNumber::fileNotFound);
    EXPECT_TRUE(reported(errorNumber::fileNotFound));
    EXPECT_EQ(streams.errorOutput,
              "talmerix: error 53: File not found: NODELIST.BBS (the board's nodelist) in "
              "/srv/bbs: a symbolic link that belongs to another account\n");
    EXPECT_EQ(files.contents(listingName), "old listing");
    EXPECT_FALSE(files.exists(stagingName));
}

// A staging file cut by another program while it is read ends the conversion with "Path/File
// access error", as a read failure does, never as the end of the data.
TEST_F(RunFixture, StagingFileCutWhileReadIsAReadError) {
    files.addFile(nodelistName, sampleNodelist);
    // Cut to 100 bytes after it was opened, before its first read.
    files.failure = [this, cut = false](FileCall call, std::string_view name) mutable {
        if (call == FileCall::read && name == stagingName && !cut) {
            files.files[stagingName].contents.resize(100);
            cut = true;
        }
        return FileFailure::none;
    };
    EXPECT_EQ(run(), errorNumber::pathFileAccessError);
    EXPECT_TRUE(reported(errorNumber::pathFileAccessError));
    const std::string listing = files.contents(listingName);
    EXPECT_EQ(listing.find("Second Board"), std::string::npos);
    // The listing is still finished with its closing lines although the read failed.
    EXPECT_EQ(listing.substr(listing.size() - 4), closingLines);
    EXPECT_FALSE(files.exists(stagingName));
    EXPECT_FALSE(closingShown());
}

// A staging file that cannot be removed raises what its open would, taken like any error.
TEST_F(RunFixture, StagingFileThatCannotBeRemovedIsReportedAndNotConverted) {
    struct Case {
        FileFailure failure;
        int number;
    };
    // One removal failure for each of four error numbers. The nodelist is there and the fake
    // interpreter works, so the removal is the one thing that can stop the run.
    const Case cases[] = {
        {FileFailure::accessDenied, errorNumber::pathFileAccessError},
        {FileFailure::sharingViolation, errorNumber::permissionDenied},
        {FileFailure::pathNotFound, errorNumber::pathNotFound},
        {FileFailure::diskFailure, errorNumber::deviceIoError},
    };
    for (const Case& c : cases) {
        files = FakeFileSystem{};
        files.addFile(nodelistName, sampleNodelist);
        files.addFile(stagingName, "1     2400Old Board\r\n");
        files.failure = FakeFileSystem::failing(FileCall::remove, stagingName, c.failure);
        // The fakes outlive a round, so the calls and the output of the round before must go, or
        // the checks below would see them.
        starter.calls.clear();
        streams.output.clear();
        EXPECT_EQ(run(), c.number);
        EXPECT_TRUE(starter.calls.empty()) << "no copy after a failed removal";
        EXPECT_FALSE(files.exists(listingName));
        EXPECT_TRUE(reported(c.number));
    }
}

TEST_F(RunFixture, ListingThatCannotBeOpenedIsReportedAndTheStagingFileStays) {
    files.addFile(nodelistName, sampleNodelist);
    // Indexing creates the entry, so the listing's name belongs to a folder and cannot be opened
    // as a file. This happens after the copy, which is why a staging file exists to be left
    // behind.
    files.files[listingName].isFolder = true;
    EXPECT_EQ(run(), errorNumber::pathFileAccessError);
    EXPECT_TRUE(reported(errorNumber::pathFileAccessError));
    EXPECT_TRUE(files.exists(stagingName));
    EXPECT_EQ(files.openHandleCount(), 0u) << "the staging file is closed at the end";
    EXPECT_FALSE(closingShown());
    EXPECT_EQ(files.removedAtSignalEnd, "") << "a signal at the key prompt would remove it";
}

// From its copy to its deletion the staging file is the run's own, for a signal to remove: as
// the account's file while the copy is made, then as the file the run opened.
TEST_F(RunFixture, StagingFileIsTheRunsOwnFromItsCopyToItsDeletion) {
    files.addFile(nodelistName, sampleNodelist);
    std::vector<std::pair<std::string, bool>> claimedAtCommands;
    starter.onStart = [&](const StartCall& call) {
        // Noted before the command is acted out, so the pairs show the claim as it stands when the
        // interpreter starts.
        claimedAtCommands.emplace_back(files.removedAtSignalEnd, files.claimedByHandle);
        interpret(call);
    };
    EXPECT_EQ(run(), 0);
    // At the COPY the claim is by name, as the run has no handle yet; at the DEL it is by the
    // handle the run opened. After the run there is no claim, so a later signal removes nothing.
    EXPECT_EQ(claimedAtCommands, (std::vector<std::pair<std::string, bool>>{{stagingName, false},
                                                                            {stagingName, true}}));
    EXPECT_EQ(files.removedAtSignalEnd, "");
}

TEST_F(RunFixture, InterpreterThatCannotStartIsReportedBeforeAnyFileIsOpened) {
    files.addFile(nodelistName, sampleNodelist);
    files.addFile(listingName, "old listing");
    // A COMSPEC in the environment goes before the fallback interpreter, as the path of the first
    // call confirms.
    environment.emplace_back("COMSPEC=/no/such/interpreter");
    // No callback, so the failed start leaves the fake disk untouched.
    starter.onStart = nullptr;
    starter.outcome = StartOutcome::failed;
    EXPECT_EQ(run(), errorNumber::illegalFunctionCall);
    EXPECT_TRUE(reported(errorNumber::illegalFunctionCall));
    EXPECT_EQ(starter.calls.at(0).path, "/no/such/interpreter");
    EXPECT_EQ(files.contents(listingName), "old listing");
    EXPECT_FALSE(files.exists(stagingName));
}

TEST_F(RunFixture, DiskFullIsReportedAndKeepsWhatTheDiskTook) {
    std::string nodelist;
    // Two-digit numbers keep the records at 72 characters. Their 30 rows of 77 bytes need 2310
    // bytes, well above the capacity of 700 set below.
    for (int node = 10; node < 40; ++node) {
        nodelist += std::to_string(node) +
                    "    2400Example Board                   (555) 555-0100Mountain View CA\r\n";
    }
    files.addFile(nodelistName, nodelist);
    files.diskCapacity = 700;
    EXPECT_EQ(run(), errorNumber::diskFull);
    EXPECT_TRUE(reported(errorNumber::diskFull));
    EXPECT_EQ(streams.errorOutput,
              "talmerix: error 61: Disk full: TALMERIX.BBS (the listing) in /srv/bbs\n");
    // What fitted is kept to the byte: the date line and eight rows, 9 x 77 = 693 bytes, and the
    // first 7 bytes of the next row.
    EXPECT_EQ(files.contents(listingName).size(), 700u);
    // Unlike the CutShort cases, an error of the listing itself leaves the staging file in place;
    // the same holds for the device failure in the next test.
    EXPECT_TRUE(files.exists(stagingName));
    EXPECT_FALSE(closingShown());
}

TEST_F(RunFixture, LastingDeviceFailureIsReportedByItsOwnMessage) {
    files.addFile(nodelistName, sampleNodelist);
    files.failure =
        FakeFileSystem::failing(FileCall::write, listingName, FileFailure::driveNotReady);
    EXPECT_EQ(run(), errorNumber::diskNotReady);
    EXPECT_TRUE(reported(errorNumber::diskNotReady));
    EXPECT_TRUE(files.exists(stagingName));
    EXPECT_EQ(files.openHandleCount(), 0u);
    EXPECT_FALSE(closingShown());
}

// Errors that cut the conversion short while the listing stays open: the closing sequence
// finishes the listing and removes the staging file, then the error is reported.
struct CutShortCase {
    const char* name;
    std::string staging;
    // Also chooses the setup: a case with pathFileAccessError gets the failing reads, so a new
    // case with that number would get them too.
    int number;
    std::string failureLine;
};
void PrintTo(const CutShortCase& c, std::ostream* out) {
    *out << c.name;
}

class CutShort : public RunFixture, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(CutShort, FinishesTheListingThenReportsTheError) {
    files.addFile(nodelistName, GetParam().staging);
    if (GetParam().number == errorNumber::pathFileAccessError) {
        // Reads of 10 bytes, of which the second is refused.
        files.readChunk = 10;
        // Only reads are counted, since the call is tested before the counter moves. The first
        // read passes and later ones are refused, so the error comes in the middle of the first
        // record.
        files.failure = [reads = 0](FileCall call, std::string_view) mutable {
            return call == FileCall::read && ++reads > 1 ? FileFailure::accessDenied
                                                         : FileFailure::none;
        };
        files.failureReason = "Input/output error";
    }
    EXPECT_EQ(run(), GetParam().number);
    EXPECT_TRUE(reported(GetParam().number));
    EXPECT_EQ(streams.errorOutput, GetParam().failureLine);
    const std::string listing = files.contents(listingName);
    // The date line was written before the data failed, so even these listings have their proper
    // start and end.
    EXPECT_EQ(listing.rfind(dateLine, 0), 0u);
    EXPECT_EQ(listing.substr(listing.size() - 4), closingLines);
    EXPECT_FALSE(files.exists(stagingName));
    EXPECT_FALSE(closingShown());
    EXPECT_EQ(files.openHandleCount(), 0u);
}

// The long record is 40000 characters with no line end. A type mismatch is about the data, so its
// line names no file, while the other two name the staging copy; only the failed read adds the
// system's reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutShort,
    ::testing::Values(CutShortCase{"OverLongRecord", std::string(40000, 'x'),
                                   errorNumber::illegalFunctionCall,
                                   "talmerix: error 5: Illegal function call: "
                                   "NODELIST.TMP (the staging copy of "
                                   "NODELIST.BBS) in /srv/bbs\n"},
                      CutShortCase{"TypeMismatch", "12\r\n%5\r\n34\r\n", errorNumber::typeMismatch,
                                   "talmerix: error 13: Type mismatch\n"},
                      CutShortCase{"ReadFailure", sampleNodelist, errorNumber::pathFileAccessError,
                                   "talmerix: error 75: Path/File access error: NODELIST.TMP "
                                   "(the staging copy of NODELIST.BBS) in /srv/bbs: "
                                   "Input/output error\n"}),
    CaseName());

TEST_F(RunFixture, TypeMismatchLeavesNoPartOfItsRow) {
    files.addFile(nodelistName, "12\r\n%5    2400Board\r\n");
    // The exit status is left to the CutShort cases; here the listing is what counts.
    run();
    const std::string listing = files.contents(listingName);
    // The first record has two characters, fewer than the columns cut from it, and its 12 appears
    // in all five columns. The second starts with something that is no number, and the closing
    // lines follow at once: a row is not begun before its fields are known.
    EXPECT_EQ(listing, dateLine +
                           " 12  12                              12              12    12\r\n" +
                           closingLines);
}

TEST_F(RunFixture, DeleteThatCannotStartIsReportedAfterACompleteListing) {
    files.addFile(nodelistName, sampleNodelist);
    // The fake DEL reports a failed start and leaves the file, while the COPY before it worked.
    failDelete = true;
    EXPECT_EQ(run(), errorNumber::illegalFunctionCall);
    EXPECT_TRUE(reported(errorNumber::illegalFunctionCall));
    EXPECT_EQ(streams.errorOutput,
              "talmerix: error 5: Illegal function call: command interpreter "
              "/opt/talmerix/bin/talmerix-cmd (COMSPEC names none): Exec format error\n")
        << "the line names the first real failure, as the report does";
    // A delete that could not start leaves the staging file, unlike the DeleteLeftover cases,
    // where the interpreter did run and the run removes the file itself.
    EXPECT_TRUE(files.exists(stagingName));
    EXPECT_NE(files.contents(listingName).find("Second Board"), std::string::npos);
    EXPECT_FALSE(closingShown());
    EXPECT_EQ(starter.calls.size(), 2u);
}

// The delete's interpreter ran but the staging file is still there: the run removes it
// itself, and a removal that fails is reported like any error of the closing sequence.
struct DeleteLeftoverCase {
    const char* name;
    // How the DEL command ends; in none of the cases does it delete anything.
    StartOutcome deleteEnd;
    // What the run's own removal meets after that; none lets it succeed.
    FileFailure removal;
    int exitStatus;
};
void PrintTo(const DeleteLeftoverCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteLeftover : public RunFixture,
                       public ::testing::WithParamInterface<DeleteLeftoverCase> {};

TEST_P(DeleteLeftover, NeverEndsNormallyWithTheStagingFileLeft) {
    const DeleteLeftoverCase& c = GetParam();
    files.addFile(nodelistName, sampleNodelist);
    starter.onStart = [this, &c](const StartCall& call) {
        if (call.arguments[2].starts_with("DEL")) {
            starter.outcome = c.deleteEnd;
            // Installed only when the DEL starts, so that any removal before the copy is not hit
            // by it.
            files.failure = FakeFileSystem::failing(FileCall::remove, stagingName, c.removal);
        } else {
            interpret(call);
        }
    };
    EXPECT_EQ(run(), c.exitStatus);
    EXPECT_EQ(files.removed.back(), stagingName);
    EXPECT_NE(files.contents(listingName).find("Second Board"), std::string::npos);
    // How the delete ended does not matter to the status, even after a signal: with the file gone
    // the run is a normal one, and only a failed removal makes it an error.
    if (c.exitStatus == 0) {
        EXPECT_FALSE(files.exists(stagingName));
        EXPECT_TRUE(closingShown());
    } else {
        EXPECT_TRUE(reported(c.exitStatus));
        EXPECT_FALSE(closingShown());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteLeftover,
    ::testing::Values(
        DeleteLeftoverCase{"DeleteDidNothing", StartOutcome::ended, FileFailure::none, 0},
        DeleteLeftoverCase{"DeleteEndedBySignal", StartOutcome::endedBySignal, FileFailure::none,
                           0},
        DeleteLeftoverCase{"LeftoverRefused", StartOutcome::ended, FileFailure::accessDenied,
                           errorNumber::pathFileAccessError},
        DeleteLeftoverCase{"LeftoverOnFailingDisk", StartOutcome::ended, FileFailure::diskFailure,
                           errorNumber::deviceIoError}),
    CaseName());

TEST_F(RunFixture, ReportOnTheTerminalWaitsForAKey) {
    // No nodelist is added, so the run ends with an error, and on a terminal that report must stay
    // up until a key is pressed.
    streams.outputIsRedirected = false;
    EXPECT_EQ(run(), errorNumber::fileNotFound);
    EXPECT_TRUE(reported(errorNumber::fileNotFound));
    EXPECT_NE(streams.output.find("\r\nHit any key to return to system"), std::string::npos);
    EXPECT_EQ(streams.keyWaits, 1);
}

// A continue that comes while a long staging file is converted brings the whole screen back
// while it goes on, not only once it is over; and the loop asks only now and then.
TEST_F(RunFixture, ContinueDuringTheConversionRedrawsWhileItGoesOn) {
    streams.outputIsRedirected = false;
    constexpr int records = 20000;
    std::string nodelist;
    for (int record = 0; record < records; ++record) {
        nodelist += "17    2400Example Board                   (555) 555-0100Mountain View CA\r\n";
    }
    files.addFile(nodelistName, nodelist);
    int asked = 0;
    std::string drawnWhileConverting;
    std::size_t continuedAt = 0;
    // The first question plays the continue: it asks for a redraw and marks where the terminal
    // output stands. The second takes what was written since, so the text holds nothing drawn
    // before the continue or after the conversion.
    guard.onChangesAsked = [&] {
        ++asked;
        if (asked == 1) {
            guard.redrawPending = true;
            continuedAt = streams.terminalOutput.size();
        } else if (asked == 2) {
            drawnWhileConverting = streams.terminalOutput.substr(continuedAt);
        }
    };
    EXPECT_EQ(run(), 0);
    // Has to be an ASSERT, as the text checked below is filled in at the second question.
    ASSERT_GE(asked, 2) << "the conversion never looked for a continue";
    // 20000 / 1000 allows 20 questions at most.
    EXPECT_LE(asked, records / 1000) << "asked for every record, or nearly";
    // The sequence moves the cursor to row 25, column 1, so finding it shows that the redraw
    // reached the bottom of the screen.
    EXPECT_NE(drawnWhileConverting.find("\033[25;1H"), std::string::npos)
        << "the screen was not drawn again while the conversion went on";
    EXPECT_NE(drawnWhileConverting.find(transcriptText::progress), std::string::npos);
}

TEST_F(RunFixture, RedirectedInputSkipsTheKeyPrompt) {
    streams.outputIsRedirected = false;
    // The output is a terminal here, so the redirected input alone must keep the run from waiting
    // for a key that no one can press. The missing nodelist again brings the run to an error
    // report.
    streams.inputIsRedirected = true;
    run();
    EXPECT_EQ(streams.keyWaits, 0);
    EXPECT_EQ(streams.output.find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace talmerix

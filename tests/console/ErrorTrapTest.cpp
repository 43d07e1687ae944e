/*
 * Follows ErrorTrap from the wording of a report through the taking of an error to the end of the
 * process. A trap is armed, may take one numbered error, and then ends either normally or with a
 * report; the tests read the exit status, the output and the key waits from fake streams and a
 * fake clock. Hooks that count their calls show in which order files are closed, the folder is let
 * go and a key is awaited. The last tests check the code places that reports print.
 */
#include "console/ErrorTrap.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "errors/ErrorNumbers.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeStandardStreams.h"

namespace talmerix {
namespace {

constexpr CodePlace somePlace{0x55AB, 0x01C0};
// The address is somePlace written as segment and offset. The text has a CR LF before and after
// it, as has the key prompt, so the two can simply be joined.
const std::string reportOf52 =
    "\r\nBad file name or number in line No line number in module TALMERIX at address "
    "55AB:01C0\r\n";
const std::string keyPrompt = "\r\nHit any key to return to system\r\n";

TEST(FatalReport, NumberedErrorCarriesItsLocation) {
    const std::string report = ErrorTrap::fatalReport(errorNumber::badFileNameOrNumber, somePlace);
    EXPECT_EQ(report, reportOf52);
    // Without the CR LF at either end the line has 86 characters.
    EXPECT_EQ(report.size() - 4, 86u);
}

TEST(FatalReport, NumbersWithoutTextAndSystemFailures) {
    // 21 characters are the CR LF and the 19 of the text up to the first letter of what follows,
    // enough to show that no number or other wording comes between.
    EXPECT_EQ(ErrorTrap::fatalReport(1, {}).substr(0, 21), "\r\nUnprintable error i");
    EXPECT_EQ(ErrorTrap::fatalReport(12, {}).substr(0, 21), "\r\nUnprintable error i");
    // This report leaves the place out, although one is given.
    EXPECT_EQ(ErrorTrap::fatalReport(errorNumber::systemOutOfMemory, somePlace),
              "\r\nOut of memory\r\n");
}

TEST(FatalReport, AddressDigitsAreUpperCaseHex) {
    // The offset 0F09 shows that a leading zero is kept.
    const std::string report = ErrorTrap::fatalReport(errorNumber::diskFull, {0xABCD, 0x0F09});
    EXPECT_NE(report.find(" at address ABCD:0F09\r\n"), std::string::npos);
}

TEST(Trap, TakesOnlyTheFirstNumberedErrorOnceArmed) {
    FakeStandardStreams streams;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    // A refused error must not use up the trap. The one offered before arming, the system failure
    // and number 0 all leave it free, so the file error after them is still taken.
    EXPECT_FALSE(trap.take(RunError(errorNumber::fileNotFound, somePlace))) << "not armed yet";
    trap.armTrap();
    EXPECT_FALSE(trap.take(RunError(errorNumber::systemOutOfMemory, somePlace)));
    EXPECT_FALSE(trap.take(RunError(0, somePlace)));
    EXPECT_TRUE(trap.take(RunError(errorNumber::fileNotFound, somePlace)));
    EXPECT_TRUE(trap.beingHandled());
    // Once one error is being handled a second is refused, and takenError keeps the first.
    EXPECT_FALSE(trap.take(RunError(errorNumber::badFileNameOrNumber, somePlace)));
    ASSERT_TRUE(trap.takenError());
    EXPECT_EQ(trap.takenError()->number(), errorNumber::fileNotFound);
}

// One run of the trap: the error it took, the one that then ended the program, and the one of the
// two that the report and the exit status must name.
struct ReportCase {
    int taken;  // 0: none taken
    int raised;
    int reported;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReportCase.
void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << "taken " << c.taken << ", raised " << c.raised;
}

class ReportedError : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportedError, NamesTheFirstRealFailureAndExitsWithIt) {
    const ReportCase c = GetParam();
    FakeStandardStreams streams;
    streams.outputIsRedirected = true;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    trap.armTrap();
    if (c.taken != 0) {
        // Taken and raised errors get different places, so that the report reveals which of the
        // two it describes.
        ASSERT_TRUE(trap.take(RunError(c.taken, {1, 1})));
    }
    const int status = trap.endWithReport(RunError(c.raised, {2, 2}));
    EXPECT_EQ(status, c.reported);
    // The place belongs to the reported error. With the same number taken and raised, as for
    // diskNotReady, it is that of the taken one, {1, 1}; an error that was raised but not taken
    // brings {2, 2}.
    const CodePlace place =
        c.reported == c.raised && c.reported != c.taken ? CodePlace{2, 2} : CodePlace{1, 1};
    EXPECT_EQ(streams.output, ErrorTrap::fatalReport(c.reported, place));
}

// A taken error outlasts the 52 raised after it, but inputPastEndOfFile gives way to a
// deviceIoError. With nothing taken, the raised error reports itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportedError,
    ::testing::Values(ReportCase{errorNumber::fileNotFound, 52, errorNumber::fileNotFound},
                      ReportCase{errorNumber::diskFull, 52, errorNumber::diskFull},
                      ReportCase{errorNumber::diskNotReady, errorNumber::diskNotReady,
                                 errorNumber::diskNotReady},
                      ReportCase{errorNumber::inputPastEndOfFile, errorNumber::deviceIoError,
                                 errorNumber::deviceIoError},
                      ReportCase{0, errorNumber::badFileNameOrNumber, 52}));

TEST(Trap, SystemFailureExitsWith255) {
    FakeStandardStreams streams;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    // The status is a fixed 255, and no key is awaited even though neither stream is set as
    // redirected.
    EXPECT_EQ(trap.endWithReport(RunError(errorNumber::systemOutOfMemory, {})), 255);
    EXPECT_EQ(streams.output, "\r\nOut of memory\r\n");
    EXPECT_EQ(streams.keyWaits, 0);
}

// One combination of redirected streams, and whether the key prompt is expected with it.
struct PromptCase {
    bool inputRedirected;
    bool outputRedirected;
    bool prompted;
};
void PrintTo(const PromptCase& c, std::ostream* out) {
    *out << "input redirected " << c.inputRedirected << ", output redirected "
         << c.outputRedirected;
}

class KeyPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(KeyPrompt, OnlyWhenNeitherStreamIsRedirected) {
    const PromptCase c = GetParam();
    FakeStandardStreams streams;
    streams.inputIsRedirected = c.inputRedirected;
    streams.outputIsRedirected = c.outputRedirected;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    trap.armTrap();
    trap.endWithReport(RunError(errorNumber::badFileNameOrNumber, somePlace));
    EXPECT_EQ(streams.keyWaits, c.prompted ? 1 : 0);
    // The pause belongs to the prompt: where no key is awaited, the clock is not asked to wait
    // either.
    EXPECT_EQ(clock.paused.count() > 0, c.prompted);
    // The report is the same in the four cases; redirection takes away the prompt alone.
    EXPECT_EQ(streams.output, reportOf52 + (c.prompted ? keyPrompt : ""));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyPrompt,
                         ::testing::Values(PromptCase{false, false, true},
                                           PromptCase{true, false, false},
                                           PromptCase{false, true, false},
                                           PromptCase{true, true, false}));

TEST(EndOfProcess, NormalEndClosesFilesRestoresAndExitsZero) {
    FakeStandardStreams streams;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    int closes = 0;
    int restores = 0;
    // The hooks go by position: what runs ahead of a report, closing the files, restoring the
    // terminal, then drawing again and letting the folder go. A null one is left out.
    trap.setEndHooks({nullptr, [&] { ++closes; }, [&] { ++restores; }});
    trap.armTrap();
    EXPECT_EQ(trap.endProgram(), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(streams.output, "");
    EXPECT_EQ(streams.keyWaits, 0);
}

TEST(EndOfProcess, CloseFailureGetsItsOwnReportAndTheEndStartsAgain) {
    FakeStandardStreams streams;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    int closeCalls = 0;
    bool flushedBeforeReport = false;
    trap.setEndHooks({[&] { flushedBeforeReport = true; },
                      [&] {
                          // Fails on its first call alone, so that the end, which starts again
                          // after reporting the failure, can finish on the second.
                          if (++closeCalls == 1) {
                              raiseError(errorNumber::diskNotReady);
                          }
                      },
                      nullptr});
    trap.armTrap();
    const int status = trap.endWithReport(RunError(errorNumber::badFileNameOrNumber, somePlace));
    EXPECT_EQ(status, errorNumber::badFileNameOrNumber) << "the first reported error decides";
    EXPECT_EQ(closeCalls, 2);
    EXPECT_TRUE(flushedBeforeReport);
    // Searching backwards from position 0 tests for a prefix. The place of the close failure
    // depends on where this code is loaded, so its report is compared up to that point only.
    EXPECT_EQ(streams.output.rfind(reportOf52 + "\r\nDisk not ready in ", 0), 0u);
    // Two reports, but one wait: the prompt comes after both, as the end of the output shows.
    EXPECT_EQ(streams.keyWaits, 1);
    EXPECT_EQ(streams.output.substr(streams.output.size() - keyPrompt.size()), keyPrompt);
}

// The folder goes once every file is closed, after a close that failed and got its own
// report too, and before the key wait: a run left at the prompt keeps no later run out.
TEST(EndOfProcess, FolderIsLetGoAfterTheFilesAndBeforeTheKeyWait) {
    FakeStandardStreams streams;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    int closeCalls = 0;
    std::vector<std::string> releases;
    trap.setEndHooks({nullptr,
                      [&] {
                          if (++closeCalls == 1) {
                              raiseError(errorNumber::diskNotReady);
                          }
                      },
                      nullptr, nullptr,
                      [&] {
                          // Notes both counters at the moment of the call, which puts the order
                          // into one string. A single entry in the list also shows that the folder
                          // is let go once.
                          releases.push_back(std::to_string(closeCalls) + " closes, " +
                                             std::to_string(streams.keyWaits) + " key waits");
                      }});
    trap.armTrap();
    trap.endWithReport(RunError(errorNumber::badFileNameOrNumber, somePlace));
    EXPECT_EQ(releases, (std::vector<std::string>{"2 closes, 0 key waits"}));
    EXPECT_EQ(streams.keyWaits, 1);
}

// A stop and continue at the key prompt: the console draws its screen again with the report
// and the prompt, and the wait starts anew.
TEST(EndOfProcess, InterruptedKeyWaitRedrawsReportAndPromptThenWaitsAgain) {
    FakeStandardStreams streams;
    // The first wait is cut short and the second gets its key: two waits with one redraw between
    // them.
    streams.interruptedWaits = 1;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    std::vector<std::string> redrawn;
    trap.setEndHooks(
        {nullptr, nullptr, nullptr, [&](std::string_view shown) { redrawn.emplace_back(shown); }});
    trap.armTrap();
    trap.endWithReport(RunError(errorNumber::badFileNameOrNumber, somePlace));
    EXPECT_EQ(streams.keyWaits, 2);
    ASSERT_EQ(redrawn.size(), 1u);
    // The CR LF that closes keyPrompt is not part of what is drawn again.
    EXPECT_EQ(redrawn[0], reportOf52 + "\r\nHit any key to return to system");
}

TEST(EndOfProcess, NormalEndWithACloseFailureReportsIt) {
    FakeStandardStreams streams;
    // Redirected input keeps the key prompt out of this test.
    streams.inputIsRedirected = true;
    FakeClock clock;
    ErrorTrap trap(streams, clock);
    bool failed = false;
    trap.setEndHooks({nullptr,
                      [&] {
                          if (!failed) {
                              failed = true;
                              raiseError(errorNumber::deviceIoError);
                          }
                      },
                      nullptr});
    trap.armTrap();
    // A run that ended normally still exits with the number of the failed close, since no earlier
    // error decides the status.
    EXPECT_EQ(trap.endProgram(), errorNumber::deviceIoError);
    EXPECT_EQ(streams.output.rfind("\r\nDevice I/O error in line No line number in ", 0), 0u);
}

// The two calls have to stay written out separately: a loop around one call would raise from the
// same place each time. The segments agree because both calls lie in the same loaded program, so
// the difference is in the offset.
TEST(RaiseError, RecordsDistinctPlacesForDistinctCalls) {
    CodePlace first;
    CodePlace second;
    try {
        raiseError(errorNumber::fileNotFound);
    } catch (const RunError& error) {
        first = error.place();
        EXPECT_EQ(error.number(), errorNumber::fileNotFound);
    }
    try {
        raiseError(errorNumber::fileNotFound);
    } catch (const RunError& error) {
        second = error.place();
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(first.segment, second.segment);
}

TEST(CodePlaceTest, SegmentFoldsEveryBitOfTheLoadPage) {
    struct Case {
        std::uint64_t base;
        std::uint16_t segment;
    };
    // The base is shifted right by the 12 bits of a 4 KiB page, and the 16-bit pieces of the
    // result are combined by XOR. 140000000h gives page 140000h, whose pieces 0000h and 0014h make
    // 0014h.
    const Case cases[] = {
        {0, 0x0000},
        {0x400000, 0x0400},        // a fixed-address ELF program
        {0x140000000, 0x0014},     // a Windows program at its preferred base
        {0x55D4A1B2C000, 0x4663},  // 0x1B2C ^ 0x5D4A ^ 0x0005
        {0xFFFF000, 0xFFFF},
    };
    for (const Case& test : cases) {
        // Compared in 64 bits before the cast, which would cut off the upper half on a 32-bit
        // system and test a different base.
        if (test.base > std::numeric_limits<std::uintptr_t>::max()) {
            continue;  // no such address on a 32-bit system
        }
        EXPECT_EQ(segmentOfLoadBase(static_cast<std::uintptr_t>(test.base)), test.segment)
            << std::hex << test.base;
    }
}

}  // namespace
}  // namespace talmerix

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "RunChecks.h"
#include "TmuxSession.h"
#include "console/ConsoleTranscript.h"

namespace talmerix {
namespace {

constexpr int shellSignalStatusBase = 128;
constexpr auto settleTime = std::chrono::milliseconds(300);

// Where the run is held when the signal comes. The staging file is a FIFO that the
// interpreter of the run makes in place of the copy.
enum class HoldPoint {
    openingStagingFile,  // no writer: the open waits, just after the banner
    readingRecords,      // a writer that sent the sample and stays: a read waits mid-listing
};

struct TerminationCase {
    const char* name;
    int signalNumber;
    HoldPoint hold;
};

void PrintTo(const TerminationCase& termination, std::ostream* out) {
    *out << termination.name;
}

class TerminationTmuxTest : public TmuxRunTest,
                            public ::testing::WithParamInterface<TerminationCase> {
protected:
    void TearDown() override {
        if (writer_ >= 0) {
            close(writer_);
        }
        TmuxRunTest::TearDown();
    }

    int writer_ = -1;
};

TEST_P(TerminationTmuxTest, SignalLeavesTerminalReset) {
    const TerminationCase& termination = GetParam();
    folder_.writeFile("INTERP", "#!/bin/sh\ncase \"$2\" in COPY*) mkfifo NODELIST.TMP ;; esac\n");
    chmod((folder_ / "INTERP").c_str(), 0755);
    interpreter_ = (folder_ / "INTERP").string();
    std::vector<ExpectedRow> rows = bannerRows();
    startRun();
    if (termination.hold == HoldPoint::readingRecords) {
        ASSERT_TRUE(waitFor([&] { return folder_.exists(stagingName); })) << "no staging FIFO";
        // Open for reading and writing, which does not wait for the other end.
        writer_ = open((folder_ / stagingName).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer_, 0);
        const std::string nodelist = sampleNodelist();
        ASSERT_EQ(write(writer_, nodelist.data(), nodelist.size()),
                  static_cast<ssize_t>(nodelist.size()));
        rows.push_back({5, std::string(transcriptText::progress), 93, true});
    }
    const auto& lastRow = rows.back();
    ASSERT_TRUE(waitFor([&] {
        return folder_.exists("pid") &&
               paneRowsNow()[static_cast<std::size_t>(lastRow.row - 1)].text ==
                   withoutTrailingBlanks(lastRow.text);
    })) << "the run did not reach its hold point";
    std::this_thread::sleep_for(settleTime);
    const pid_t run = std::stoi(folder_.readFile("pid"));
    if (kill(run, termination.signalNumber) != 0) {
        GTEST_SKIP() << "the run ended before it could be interrupted";
    }
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << "the run did not end";

    const auto pane = paneRowsNow();
    expectRows(pane, rows);
    expectTerminalReset(pane);
    EXPECT_EQ(exitStatus(), std::to_string(shellSignalStatusBase + termination.signalNumber) + "\n")
        << "the program did not end by the signal's own action";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminationTmuxTest,
    ::testing::Values(TerminationCase{"TermWhileOpening", SIGTERM, HoldPoint::openingStagingFile},
                      TerminationCase{"IntWhileOpening", SIGINT, HoldPoint::openingStagingFile},
                      TerminationCase{"TermWhileReading", SIGTERM, HoldPoint::readingRecords},
                      TerminationCase{"IntWhileReading", SIGINT, HoldPoint::readingRecords}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talmerix

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "RunChecks.h"
#include "RunHolds.h"
#include "TestAccount.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using namespace std::chrono_literals;

// Where the run is when the signal ends it.
enum class Phase {
    copied,      // the interpreter of the staging copy waits after the copy is made
    conversion,  // the listing's first write waits on a stopped terminal
    deletion,    // the interpreter of the staging delete waits before it deletes
};

struct SignalEndCase {
    const char* name;
    Phase phase;
    int signalNumber;
    // The staging file is replaced by another file of the same name before the signal.
    bool replacedMeanwhile = false;
    // That file belongs to another account.
    bool replacedByAnotherAccount = false;
};

void PrintTo(const SignalEndCase& end, std::ostream* out) {
    *out << end.name;
}

// Whether the process has a descriptor open on the file at path.
bool holdsOpen(pid_t process, const std::filesystem::path& path) {
    std::error_code failed;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", failed)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == path) {
            return true;
        }
    }
    return false;
}

class SignalEndTest : public ::testing::TestWithParam<SignalEndCase> {};

// A run ended by a signal takes its own staging file with it, whichever phase it is in, and
// leaves a file of that name that it did not make; the nodelist stays as it was.
TEST_P(SignalEndTest, RemovesTheRunsOwnStagingFile) {
    const SignalEndCase& end = GetParam();
    std::optional<TestAccount> other;
    if (end.replacedByAnotherAccount) {
        if (geteuid() != 0) {
            GTEST_SKIP() << "only root can give the replacement another account's owner";
        }
        other.emplace("signal");
        ASSERT_TRUE(other->ids()) << "useradd could not make the other account";
    }
    TempFolder folder("talmerix-e2e");
    TempFolder helper("talmerix-helper");
    placeSample(folder, nodelistName);
    const std::string held = (helper / "held").string();
    const std::string holdHere = ": > '" + held + "'; while :; do sleep 0.01; done";
    const std::string copy = std::string("'") + TALMERIX_CMD_BINARY + "' \"$@\"; " + holdHere;
    helper.writeFile("INTERP", "#!/bin/sh\ncase \"$2\" in COPY*) echo $PPID > '" +
                                   (helper / "program").string() + "'; " +
                                   (end.phase == Phase::copied ? copy : ":") + " ;; DEL*) " +
                                   holdHere + " ;; esac\nexec '" + TALMERIX_CMD_BINARY +
                                   "' \"$@\"\n");
    chmod((helper / "INTERP").c_str(), 0755);
    StoppedListing listing;
    std::function<bool(pid_t)> reached;
    if (end.phase == Phase::conversion) {
        ASSERT_TRUE(listing.place(folder)) << "no pseudo-terminal for the listing";
        const auto terminal = std::filesystem::read_symlink(folder / listingName);
        reached = [&, terminal](pid_t run) { return holdsOpen(run, terminal); };
    } else {
        reached = [&](pid_t) { return std::filesystem::exists(held); };
    }
    ProgramRequest request = talmerixRequest(folder.path());
    request.environment = {"COMSPEC=" + (helper / "INTERP").string()};
    auto run = std::async(std::launch::async, [&] { return runProgram(request); });
    ASSERT_TRUE(
        waitUntil([&] { return folder.exists("NODELIST.TMP") && helper.exists("program"); }, 20s));
    const pid_t program = std::stoi(helper.readFile("program"));
    ASSERT_TRUE(waitUntil([&] { return reached(program); }, 20s))
        << "the run did not reach its phase";
    const std::string otherFile = "a file the run did not make\n";
    if (end.replacedMeanwhile) {
        folder.writeFile("replacement", otherFile);
        if (other) {
            const auto [user, group] = *other->ids();
            ASSERT_EQ(chown((folder / "replacement").c_str(), user, group), 0);
        }
        std::filesystem::rename(folder / "replacement", folder / stagingName);
    }
    ASSERT_EQ(kill(program, end.signalNumber), 0);
    const ProgramResult result = run.get();
    EXPECT_EQ(result.endingSignal, end.signalNumber) << "not ended by the signal";
    if (end.replacedMeanwhile) {
        ASSERT_TRUE(folder.exists(stagingName)) << "removed a file the run did not make";
        EXPECT_EQ(folder.readFile(stagingName), otherFile);
    } else {
        EXPECT_FALSE(folder.exists(stagingName)) << "the staging file was left";
    }
    EXPECT_EQ(folder.readFile(nodelistName), sampleNodelist());
    if (end.phase == Phase::deletion) {
        EXPECT_EQ(folder.readFile(listingName), sampleListing());
    }
    if (end.phase == Phase::copied) {
        EXPECT_FALSE(folder.exists(listingName)) << "the listing was touched before its open";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalEndTest,
    ::testing::Values(SignalEndCase{"HupAfterTheCopy", Phase::copied, SIGHUP},
                      SignalEndCase{"TermAfterTheCopy", Phase::copied, SIGTERM},
                      SignalEndCase{"TermAfterTheCopyReplacedByAnotherAccount", Phase::copied,
                                    SIGTERM, true, true},
                      SignalEndCase{"HupDuringConversion", Phase::conversion, SIGHUP},
                      SignalEndCase{"TermDuringConversion", Phase::conversion, SIGTERM},
                      SignalEndCase{"IntDuringConversion", Phase::conversion, SIGINT},
                      SignalEndCase{"HupDuringDelete", Phase::deletion, SIGHUP},
                      SignalEndCase{"TermDuringDelete", Phase::deletion, SIGTERM},
                      SignalEndCase{"TermAfterAReplacement", Phase::conversion, SIGTERM, true}),
    CaseName());

}  // namespace
}  // namespace talmerix

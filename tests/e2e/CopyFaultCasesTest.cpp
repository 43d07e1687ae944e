#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>

#include "RunChecks.h"
#include "WholeRun.h"
#include "fakes/ChildProcess.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;

// Below the sample's 1060 bytes: the interpreter cannot finish the staging copy.
constexpr rlim_t limitBelowNodelist = 500;

// A failed staging copy ends in "File not found", the listing untouched and no staging file.
WholeRunCase copyFails(std::string name,
                       std::function<void(const TempFolder&, ProgramRequest&)> arrange,
                       Names namesAfter = Names{nodelistName, listingName}) {
    return WholeRunCase{std::move(name),  std::move(arrange),    53,
                        "File not found", std::move(namesAfter), ListingAfter::oldListing};
}

INSTANTIATE_TEST_SUITE_P(
    CopyFault, WholeRun,
    ::testing::Values(copyFails("FileSizeLimitStopsTheCopy",
                                [](const TempFolder& folder, ProgramRequest& request) {
                                    placeSample(folder, nodelistName);
                                    placeOldListing(folder);
                                    request.fileSizeLimit = limitBelowNodelist;
                                }),
                      // A FIFO without a writer would hold the run for ever.
                      copyFails("NodelistIsFifo",
                                [](const TempFolder& folder, ProgramRequest&) {
                                    mkfifo((folder / nodelistName).c_str(), 0600);
                                    placeOldListing(folder);
                                }),
                      // An endless device would fill the disk.
                      copyFails("NodelistLinksToEndlessDevice",
                                [](const TempFolder& folder, ProgramRequest&) {
                                    std::filesystem::create_symlink("/dev/zero",
                                                                    folder / nodelistName);
                                    placeOldListing(folder);
                                }),
                      copyFails("NodelistIsFolder",
                                [](const TempFolder& folder, ProgramRequest&) {
                                    std::filesystem::create_directory(folder / nodelistName);
                                    placeOldListing(folder);
                                })),
    CaseName());

// The sample's lines repeated to at least this many bytes.
std::string largeNodelist(std::size_t bytes) {
    const std::string sample = sampleNodelist();
    std::string nodelist;
    nodelist.reserve(bytes + sample.size());
    while (nodelist.size() < bytes) {
        nodelist += sample;
    }
    return nodelist;
}

// Runs in a private mount namespace on a small memory disk mounted over the test folder,
// so the disk goes away with the process whatever happens.
class SmallDisk : public ::testing::TestWithParam<WholeRunCase> {
protected:
    static constexpr const char* diskSize = "size=64k";

    void SetUp() override {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("talmerix-test", folder_.path().c_str(), "tmpfs", 0, diskSize) != 0) {
            GTEST_SKIP() << "no memory disk can be mounted here";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            umount2(folder_.path().c_str(), MNT_DETACH);
        }
    }

    TempFolder folder_{"talmerix-disk"};
    bool mounted_ = false;
};

TEST_P(SmallDisk, LeavesItsOutcome) {
    expectWholeRun(GetParam(), folder_);
}

// The nodelist takes 44 of the disk's 64 KB and the older, longer listing 8, so the staging
// copy runs out of room part way.
INSTANTIATE_TEST_SUITE_P(
    Copy, SmallDisk,
    ::testing::Values(copyFails("FullDiskStopsTheCopy",
                                [](const TempFolder& folder, ProgramRequest&) {
                                    folder.writeFile(nodelistName, largeNodelist(44 * 1024));
                                    placeOldListing(folder);
                                }),
                      // An interpreter of the user's own that leaves half
                      // a copy and reports success.
                      copyFails(
                          "FullDiskStopsForeignInterpretersCopy",
                          [](const TempFolder& folder, ProgramRequest& request) {
                              folder.writeFile(nodelistName, largeNodelist(44 * 1024));
                              placeOldListing(folder);
                              folder.writeFile("INTERP",
                                               "#!/bin/sh\ncase \"$2\" in\nCOPY*) cp "
                                               "NODELIST.BBS NODELIST.TMP ;;\nDEL*) rm "
                                               "-f NODELIST.TMP ;;\nesac\nexit 0\n");
                              chmod((folder / "INTERP").c_str(), 0755);
                              request.environment = {"COMSPEC=" + (folder / "INTERP").string()};
                          },
                          Names{"INTERP", nodelistName, listingName})),
    CaseName());

// A signal reaches the interpreter while it copies a large nodelist: Ctrl-C or Ctrl-\ at the
// terminal, which reaches the program too, or a signal to the interpreter alone, SIGKILL
// included. The interpreter is held stopped from the moment its partial copy has bytes until
// the signals are sent, so the copy cannot finish meanwhile. The copy is never converted,
// nothing of it stays, and the next run converts the nodelist.
struct InterruptionCase {
    const char* name;
    int signalNumber;
    bool programToo;

    // Printed by its name: the default prints the object's bytes.
    friend void PrintTo(const InterruptionCase& testCase, std::ostream* out) {
        *out << testCase.name;
    }
};

class InterruptedStagingCopy : public ::testing::TestWithParam<InterruptionCase> {
protected:
    static constexpr std::size_t nodelistBytes = 64 << 20;

    // The interpreter working in the folder, once its partial copy has bytes.
    static std::optional<pid_t> copyingInterpreter(const std::filesystem::path& folder) {
        std::error_code failed;
        const std::filesystem::path interpreter =
            std::filesystem::canonical(TALMERIX_CMD_BINARY, failed);
        for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos ||
                std::filesystem::read_symlink(entry.path() / "exe", failed) != interpreter ||
                std::filesystem::read_symlink(entry.path() / "cwd", failed) != folder) {
                continue;
            }
            const pid_t process = std::stoi(name);
            if (partialCopySize(process, folder).value_or(0) > 0) {
                return process;
            }
        }
        return std::nullopt;
    }

    // Waits for the copy and sends the signals; false when it was over before it was caught.
    static bool interruptCopy(const std::filesystem::path& folder, const InterruptionCase& how) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const std::optional<pid_t> interpreter = copyingInterpreter(folder)) {
                return interrupt(folder, *interpreter, how);
            }
            if (std::filesystem::exists(folder / stagingName)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }

    static bool interrupt(const std::filesystem::path& folder, pid_t interpreter,
                          const InterruptionCase& how) {
        kill(interpreter, SIGSTOP);
        if (!partialCopySize(interpreter, folder)) {
            kill(interpreter, SIGCONT);
            return false;
        }
        kill(interpreter, how.signalNumber);
        if (how.programToo) {
            kill(parentOf(interpreter), how.signalNumber);
        }
        kill(interpreter, SIGCONT);
        return true;
    }

    static pid_t parentOf(pid_t process) {
        std::ifstream status("/proc/" + std::to_string(process) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:")) {
                return std::stoi(line.substr(5));
            }
        }
        return -1;
    }

    TempFolder folder_{"talmerix-e2e"};
};

TEST_P(InterruptedStagingCopy, IsNeverConvertedAndLeavesNothing) {
    folder_.writeFile(nodelistName, largeNodelist(nodelistBytes));
    placeOldListing(folder_);
    std::atomic<bool> caught = false;
    std::thread watcher([&] { caught = interruptCopy(folder_.path(), GetParam()); });
    const ProgramResult result = runProgram(talmerixRequest(folder_.path()));
    watcher.join();
    if (!caught) {
        GTEST_SKIP() << "the copy was over before it could be interrupted";
    }

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 53);
    expectFatalReport(result.output, "File not found");
    EXPECT_EQ(entryNames(folder_), (Names{nodelistName, listingName}));
    EXPECT_EQ(folder_.readFile(listingName), oldListing());

    const ProgramResult next = runProgram(talmerixRequest(folder_.path()));
    EXPECT_EQ(next.exitStatus, 0);
    EXPECT_EQ(entryNames(folder_), (Names{nodelistName, listingName}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedStagingCopy,
                         ::testing::Values(InterruptionCase{"CtrlC", SIGINT, true},
                                           InterruptionCase{"CtrlBackslash", SIGQUIT, true},
                                           InterruptionCase{"KillToInterpreter", SIGKILL, false},
                                           InterruptionCase{"PipeToInterpreter", SIGPIPE, false}),
                         CaseName());

}  // namespace
}  // namespace talmerix

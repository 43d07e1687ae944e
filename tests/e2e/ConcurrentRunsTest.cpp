#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RunChecks.h"
#include "RunHolds.h"
#include "WholeRun.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;
using namespace std::chrono_literals;

// The sample's lines repeated to at least this many bytes.
std::string repeatedSample(std::size_t bytes) {
    const std::string sample = sampleNodelist();
    std::string nodelist;
    while (nodelist.size() < bytes) {
        nodelist += sample;
    }
    return nodelist;
}

bool waitFor(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Whether the folder's lock comes free within 20 seconds.
bool awaitFolderFree(const std::filesystem::path& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool free = false;
    while (descriptor >= 0 && !(free = flock(descriptor, LOCK_EX | LOCK_NB) == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return free;
}

// A run in folder whose interpreter, a script in helper, writes the run's process number to
// "held" once the run waits for its copy, then waits for a "go" before it copies.
ProgramRequest heldRunRequest(const TempFolder& folder, const TempFolder& helper) {
    helper.writeFile("INTERP", "#!/bin/sh\necho $PPID > '" + (helper / "run").string() + "'\nmv '" +
                                   (helper / "run").string() + "' '" + (helper / "held").string() +
                                   "'\nwhile [ ! -e '" + (helper / "go").string() +
                                   "' ]; do sleep 0.01; done\nexec '" + TALMERIX_CMD_BINARY +
                                   "' \"$@\"\n");
    chmod((helper / "INTERP").c_str(), 0755);
    ProgramRequest request = talmerixRequest(folder.path());
    request.environment = {"COMSPEC=" + (helper / "INTERP").string()};
    return request;
}

// A run held in its staging copy (its interpreter waits for a mark) and a second run started
// meanwhile: the second ends at once with 70 and its one line, touching no file and not the
// screen; the first, released, ends normally with the exact listing.
TEST(ConcurrentRuns, SecondRunInTheFolderIsRefusedAtOnce) {
    TempFolder folder("talmerix-e2e");
    TempFolder helper("talmerix-helper");
    placeSample(folder, nodelistName);
    placeOldListing(folder);
    const ProgramRequest first = heldRunRequest(folder, helper);
    auto firstRun = std::async(std::launch::async, [&] { return runProgram(first); });
    ASSERT_TRUE(waitFor(helper / "held")) << "the first run did not reach its copy";

    const std::string fullPath = std::filesystem::canonical(folder.path()).string();
    const std::string inParent = folder.path().filename().string();
    // Started in the folder, or given it by -C as a full or a relative path.
    for (const auto& [start, arguments] :
         {std::pair<std::filesystem::path, Names>{folder.path(), {}},
          {"/", {"-C", folder.path().string()}},
          {folder.path().parent_path(), {"-C", "./" + inParent}}}) {
        ProgramRequest request = talmerixRequest(start);
        request.arguments = arguments;
        request.captureErrorOutput = true;
        const auto started = std::chrono::steady_clock::now();
        const ProgramResult result = runProgram(request);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the second run waited";
        EXPECT_EQ(result.exitStatus, 70);
        EXPECT_EQ(result.errorOutput, lockedFolderLine(fullPath));
        EXPECT_EQ(result.output, "") << "the second run touched the screen";
        EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
        EXPECT_EQ(folder.readFile(listingName), oldListing());
    }

    helper.writeFile("go", "");
    const ProgramResult result = firstRun.get();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(folder.readFile(listingName), sampleListing());
    EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
}

// The interpreter holds the folder's lock with the run: with the run killed alone while its
// interpreter still copies, a second run is refused until the interpreter has ended, and
// the run after that cleans up what the orphaned copy left.
TEST(ConcurrentRuns, InterpreterOfAKilledRunKeepsTheFolderLocked) {
    TempFolder folder("talmerix-e2e");
    TempFolder helper("talmerix-helper");
    placeSample(folder, nodelistName);
    const ProgramRequest first = heldRunRequest(folder, helper);
    auto firstRun = std::async(std::launch::async, [&] { return runProgram(first); });
    ASSERT_TRUE(waitFor(helper / "held")) << "the first run did not reach its copy";
    const pid_t run = std::stoi(helper.readFile("held"));
    ASSERT_EQ(kill(run, SIGKILL), 0);
    EXPECT_EQ(firstRun.get().endingSignal, SIGKILL);

    ProgramRequest request = talmerixRequest(folder.path());
    request.captureErrorOutput = true;
    EXPECT_EQ(runProgram(request).exitStatus, 70) << "the lock went with the run";

    helper.writeFile("go", "");
    // The orphaned interpreter lets the lock go when it ends.
    ASSERT_TRUE(awaitFolderFree(folder.path())) << "the interpreter never ended";
    EXPECT_EQ(runProgram(request).exitStatus, 0);
    EXPECT_EQ(folder.readFile(listingName), sampleListing());
    EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
}

// A run left at its key prompt has closed every file and runs no command, so it keeps no
// later run out; only a program its interpreter left running still holds the folder, until
// it ends. The run's end after the key touches nothing the later run wrote.
TEST(ConcurrentRuns, RunAtItsKeyPromptLeavesTheFolderFree) {
    for (const bool childLeft : {false, true}) {
        SCOPED_TRACE(childLeft ? "a child of the interpreter left running" : "nothing left");
        TempFolder folder("talmerix-e2e");
        TempFolder helper("talmerix-helper");
        placeSample(folder, nodelistName);
        const std::string go = (helper / "go").string();
        // No copy comes: the run ends with a report and waits for a key.
        helper.writeFile("INTERP",
                         "#!/bin/sh\n" +
                             (childLeft ? "(while [ ! -e '" + go + "' ]; do sleep 0.01; done) &\n"
                                        : std::string()) +
                             "exit 1\n");
        chmod((helper / "INTERP").c_str(), 0755);
        ProgramRequest first = talmerixRequest(folder.path());
        first.environment = {"COMSPEC=" + (helper / "INTERP").string(), "PATH=/usr/bin:/bin"};
        first.outputOnTerminal = true;
        first.captureErrorOutput = true;
        ProgramRequest later = talmerixRequest(folder.path());
        later.captureErrorOutput = true;
        std::vector<ProgramResult> laterRuns;
        first.onTerminalOutput = [&](const std::string& output, pid_t, int terminal) {
            if (!laterRuns.empty() || output.find("Hit any key") == std::string::npos) {
                return;
            }
            laterRuns.push_back(runProgram(later));
            if (childLeft) {
                helper.writeFile("go", "");
                EXPECT_TRUE(awaitFolderFree(folder.path())) << "the child never ended";
                laterRuns.push_back(runProgram(later));
            }
            EXPECT_EQ(write(terminal, "k", 1), 1);
        };
        const ProgramResult result = runProgram(first);
        EXPECT_TRUE(result.exited && result.exitStatus != 0) << result.endingSignal;
        ASSERT_EQ(laterRuns.size(), childLeft ? 2U : 1U) << "no key prompt came";
        if (childLeft) {
            EXPECT_EQ(laterRuns.front().exitStatus, 70);
            EXPECT_EQ(laterRuns.front().errorOutput,
                      lockedFolderLine(std::filesystem::canonical(folder.path()).string()));
        }
        EXPECT_EQ(laterRuns.back().exitStatus, 0) << laterRuns.back().errorOutput;
        EXPECT_EQ(folder.readFile(listingName), sampleListing());
        EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
    }
}

// A nodelist only its owner may read gets a staging copy that nobody else may read either,
// whatever the umask lets through.
TEST(ConcurrentRuns, StagingCopyIsAsPrivateAsTheNodelist) {
    TempFolder folder("talmerix-e2e");
    placeSample(folder, nodelistName);
    chmod((folder / nodelistName).c_str(), 0600);
    StoppedListing listing;
    ASSERT_TRUE(listing.place(folder));
    const mode_t savedUmask = umask(0);
    auto run =
        std::async(std::launch::async, [&] { return runProgram(talmerixRequest(folder.path())); });
    // Held at its first write of the listing, the run has its staging copy open.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    struct stat status {};
    while (stat((folder / stagingName).c_str(), &status) != 0 ||
           !std::filesystem::exists(folder / nodelistName)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no staging copy came";
        std::this_thread::sleep_for(5ms);
    }
    umask(savedUmask);
    EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << status.st_mode;
    listing.resume();
    EXPECT_EQ(run.get().exitStatus, 0);
}

// The partial copy in the folder whose writer is stopped, and that writer; none while there
// is no such copy.
std::optional<std::pair<std::filesystem::path, pid_t>> stoppedPartialCopy(
    const std::filesystem::path& folder) {
    const std::string partialStart = std::string(stagingName) + ".copy-";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(partialStart)) {
            continue;
        }
        const pid_t writer = std::stoi(name.substr(partialStart.size()));
        std::ifstream statusFile("/proc/" + std::to_string(writer) + "/stat");
        const std::string status((std::istreambuf_iterator<char>(statusFile)),
                                 std::istreambuf_iterator<char>());
        // The state follows the command name, which is in parentheses.
        const std::size_t nameEnd = status.rfind(')');
        if (nameEnd != std::string::npos && nameEnd + 2 < status.size() &&
            (status[nameEnd + 2] == 't' || status[nameEnd + 2] == 'T')) {
            return std::make_pair(entry.path(), writer);
        }
    }
    return std::nullopt;
}

// Where the copy cannot be an unnamed file (here /proc is hidden), its partial copy has a
// name from the start. The interpreter is stopped by strace at its first copy call, the named
// copy made and nothing in it yet: the copy is readable by its owner only.
TEST(ConcurrentRuns, NamedPartialCopyIsPrivateFromItsStart) {
    if (builtWithSanitizers) {
        GTEST_SKIP() << "the sanitizer runtimes need /proc";
    }
    if (!canHideProc()) {
        GTEST_SKIP() << "no mount namespace can be made here to hide /proc";
    }
    const std::filesystem::path strace = tracer();
    if (strace.empty()) {
        GTEST_SKIP() << "strace, which holds the copy, is not installed";
    }
    TempFolder folder("talmerix-e2e");
    TempFolder helper("talmerix-helper");
    placeSample(folder, nodelistName);
    chmod((folder / nodelistName).c_str(), 0600);
    const std::string interpreter = std::string("'") + TALMERIX_CMD_BINARY + "' \"$@\"";
    helper.writeFile("INTERP", "#!/bin/sh\ncase \"$2\" in COPY*) exec '" + strace.string() +
                                   "' -qq -o /dev/null -e "
                                   "inject=copy_file_range:signal=SIGSTOP:when=1 " +
                                   interpreter + " ;; esac\nexec " + interpreter + "\n");
    chmod((helper / "INTERP").c_str(), 0755);
    ProgramRequest request = talmerixRequest(folder.path());
    request.withoutProc = true;
    request.environment = {"COMSPEC=" + (helper / "INTERP").string()};
    const mode_t savedUmask = umask(0);
    auto run = std::async(std::launch::async, [&] { return runProgram(request); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<std::pair<std::filesystem::path, pid_t>> held;
    while (!(held = stoppedPartialCopy(folder.path()))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no partial copy was held";
        std::this_thread::sleep_for(5ms);
    }
    umask(savedUmask);
    struct stat status {};
    EXPECT_EQ(stat(held->first.c_str(), &status), 0);
    kill(held->second, SIGCONT);
    EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << status.st_mode;
    EXPECT_EQ(run.get().exitStatus, 0);
}

// Another program keeps renaming a FIFO over the staging file while runs go on: whenever it
// lands, a run ends with 0 and the whole listing, or with 53 or 75, and never waits in the
// FIFO (a run held there would keep the folder locked for every later run).
TEST(ConcurrentRuns, FifoRenamedOverTheStagingFileNeverHoldsARun) {
    TempFolder folder("talmerix-e2e");
    folder.writeFile(nodelistName, sampleNodelist());
    const std::string fifo = (folder / "fifo").string();
    const std::string staging = (folder / stagingName).string();
    const std::jthread swapper([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            if (mkfifo(fifo.c_str(), 0600) == 0) {
                rename(fifo.c_str(), staging.c_str());
            }
        }
    });
    for (int run = 0; run < 20; ++run) {
        const ProgramResult result = runProgram(talmerixRequest(folder.path()));
        ASSERT_TRUE(result.exited) << "run " << run << " was held";
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 53 || result.exitStatus == 75)
            << "run " << run << " ended with " << result.exitStatus;
        if (result.exitStatus == 0) {
            EXPECT_EQ(folder.readFile(listingName), sampleListing()) << "run " << run;
        }
    }
}

// The board's software replaces a large nodelist by a short one while a run converts it, and
// a second run starts right after: whenever it happens, the listing is that of one whole
// nodelist, the new one at the latest after one more run, and never holds a NUL byte.
TEST(ConcurrentRuns, NodelistReplacedDuringARunGivesTheListingOfOneNodelist) {
    const std::string large = repeatedSample(24 << 20);
    const std::string small = sampleNodelist();
    std::string largeListing;
    {
        TempFolder reference("talmerix-reference");
        reference.writeFile(nodelistName, large);
        ASSERT_EQ(runProgram(talmerixRequest(reference.path())).exitStatus, 0);
        largeListing = reference.readFile(listingName);
    }
    for (const auto delay : {0ms, 5ms, 15ms, 30ms, 50ms, 80ms, 120ms}) {
        TempFolder folder("talmerix-e2e");
        folder.writeFile(nodelistName, large);
        // Either run may take the folder first; the other then ends with 70.
        ProgramRequest request = talmerixRequest(folder.path());
        request.captureErrorOutput = true;
        auto firstRun = std::async(std::launch::async, [&] { return runProgram(request); });
        std::this_thread::sleep_for(delay);
        folder.writeFile("new", small);
        std::filesystem::rename(folder / "new", folder / nodelistName);
        const ProgramResult second = runProgram(request);
        const ProgramResult first = firstRun.get();
        for (const ProgramResult* run : {&first, &second}) {
            EXPECT_TRUE(run->exitStatus == 0 || run->exitStatus == 53 || run->exitStatus == 70)
                << run->exitStatus;
        }
        EXPECT_FALSE(first.exitStatus == 70 && second.exitStatus == 70);
        if (folder.exists(listingName)) {
            const std::string listing = folder.readFile(listingName);
            EXPECT_EQ(listing.find('\0'), std::string::npos) << "after " << delay.count() << " ms";
            EXPECT_TRUE(listing == largeListing || listing == sampleListing())
                << "after " << delay.count() << " ms: a listing of no nodelist";
        }
        EXPECT_EQ(runProgram(talmerixRequest(folder.path())).exitStatus, 0);
        EXPECT_EQ(folder.readFile(listingName), sampleListing());
        EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
    }
}

// Whatever interpreter COMSPEC names, and whatever it returns, a staging copy that is not
// the nodelist's size is never converted.
std::function<void(const TempFolder&, ProgramRequest&)> foreignInterpreter(
    const std::string& copyCommands) {
    return [copyCommands](const TempFolder& folder, ProgramRequest& request) {
        placeSample(folder, nodelistName);
        placeOldListing(folder);
        folder.writeFile("INTERP", "#!/bin/sh\ncase \"$2\" in\nCOPY*) " + copyCommands +
                                       " ;;\nDEL*) rm -f NODELIST.TMP ;;\nesac\nexit 0\n");
        chmod((folder / "INTERP").c_str(), 0755);
        request.environment = {"COMSPEC=" + (folder / "INTERP").string()};
    };
}

WholeRunCase incompleteCopy(std::string name, const std::string& copyCommands) {
    return WholeRunCase{
        std::move(name),  foreignInterpreter(copyCommands),           53,
        "File not found", Names{"INTERP", nodelistName, listingName}, ListingAfter::oldListing};
}

// The interpreter leaves a link to TARGET, a file of that many bytes, in place of the copy.
WholeRunCase linkedCopy(std::string name, std::size_t targetSize) {
    const auto arrange = foreignInterpreter("ln -s TARGET NODELIST.TMP");
    return WholeRunCase{std::move(name),
                        [arrange, targetSize](const TempFolder& folder, ProgramRequest& request) {
                            arrange(folder, request);
                            folder.writeFile("TARGET", std::string(targetSize, 'x'));
                        },
                        53,
                        "File not found",
                        Names{"INTERP", nodelistName, listingName, "TARGET"},
                        ListingAfter::oldListing,
                        0,
                        {"TARGET"}};
}

INSTANTIATE_TEST_SUITE_P(
    ForeignInterpreter, WholeRun,
    ::testing::Values(
        WholeRunCase{"CompleteCopyIsConverted", foreignInterpreter("cp NODELIST.BBS NODELIST.TMP"),
                     0, "", Names{"INTERP", nodelistName, listingName}, ListingAfter::complete},
        incompleteCopy("CopyCutShort", "head -c 600 NODELIST.BBS > NODELIST.TMP"),
        incompleteCopy("CopyTooLong", "cp NODELIST.BBS NODELIST.TMP; echo more >> NODELIST.TMP"),
        incompleteCopy("CopyIsFifo", "mkfifo NODELIST.TMP"),
        // A link in place of the copy is never read, nor written through, whatever it names.
        linkedCopy("CopyIsLinkToFileOfNodelistSize", sampleNodelist().size()),
        linkedCopy("CopyIsLinkToFileOfOtherSize", 17)),
    CaseName());

}  // namespace
}  // namespace talmerix

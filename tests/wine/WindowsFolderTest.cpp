#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "WineRun.h"
#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;

constexpr std::string_view oldListing = "the listing of an earlier run\r\n";

std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A first run in a folder, which it is given by its full path through Z: (which holds no
// blank), held in its staging copy by the Windows build's held interpreter, whose marks are
// in a folder of their own. With endCaller, the interpreter ends talmerix.exe before it
// holds, and goes on alone.
class HeldRun {
public:
    HeldRun(const WineSetting& wine, const std::filesystem::path& folder, bool endCaller) {
        if (endCaller) {
            marks_.writeFile("end-caller", "");
        }
        ProgramRequest request = windowsRequest(wine, "/", windowsPathOf(wine.heldInterpreter));
        request.arguments.back() += " -C " + windowsPathOf(folder);
        request.environment.push_back("TALMERIX_HOLD=" + windowsPathOf(marks_.path()));
        run_ = std::async(std::launch::async, [request] { return runProgram(request); });
    }
    ~HeldRun() {
        release();
        if (run_.valid()) {
            run_.wait();
        }
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    bool reached(const char* mark) const {
        return waitUntil([&] { return marks_.exists(mark); });
    }
    // The short name of the folder, as the interpreter found it.
    std::string shortName() const { return marks_.readFile("held"); }
    void release() const { marks_.writeFile("go", ""); }
    ProgramResult result() { return run_.get(); }

private:
    TempFolder marks_{"talmerix-wine-marks"};
    std::future<ProgramResult> run_;
};

// A drive letter of the wine prefix that leads to a folder, for the object's life.
class DriveLetter {
public:
    DriveLetter(const std::string& prefix, const std::filesystem::path& target) {
        for (char letter = 't'; letter > 'd'; --letter) {
            const std::filesystem::path link =
                std::filesystem::path(prefix) / "dosdevices" / (std::string(1, letter) + ":");
            std::error_code failed;
            std::filesystem::create_directory_symlink(target, link, failed);
            if (!failed) {
                link_ = link;
                root_ = std::string(1, static_cast<char>(std::toupper(letter))) + ":";
                return;
            }
        }
    }
    ~DriveLetter() {
        std::error_code ignored;
        std::filesystem::remove(link_, ignored);
    }
    DriveLetter(const DriveLetter&) = delete;
    DriveLetter& operator=(const DriveLetter&) = delete;

    // "T:", empty when no letter was free.
    const std::string& root() const { return root_; }

private:
    std::filesystem::path link_;
    std::string root_;
};

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char letter) { return std::toupper(letter); });
    return text;
}

// A second run while the first is held: how it is started, how it names the folder, and the
// full path the system then gives the folder.
struct Spelling {
    std::string name;
    std::filesystem::path start;  // the second run's current folder
    std::string directory;        // its -C folder; none when empty
    std::string fullPath;
};

ProgramResult secondRun(const WineSetting& wine, const Spelling& spelling) {
    ProgramRequest request = windowsRequest(wine, spelling.start);
    request.captureErrorOutput = true;
    if (!spelling.directory.empty()) {
        request.arguments.insert(request.arguments.end(), {"-C", spelling.directory});
    }
    return runProgram(request);
}

class WindowsFolderLock : public ::testing::Test {
protected:
    void SetUp() override {
        wine = wineSetting();
        if (!wine || wine->heldInterpreter.empty()) {
            GTEST_SKIP() << "no Windows program and held interpreter handed over; make "
                            "test-windows runs this";
        }
    }
    std::optional<WineSetting> wine;
};

// Whatever name reaches the folder, a second run meets the lock of the first, ends at once
// with 70 and its line, and changes nothing.
TEST_F(WindowsFolderLock, EveryNameOfTheFolderMeetsTheLockOfTheRunThere) {
    TempFolder parent("talmerix-wine");
    const std::filesystem::path board = parent / "BoardFolderLong";
    std::filesystem::create_directory(board);
    std::filesystem::create_directory_symlink(board, parent / "link");
    std::ofstream(board / nodelistName, std::ios::binary) << sampleNodelist();
    std::ofstream(board / listingName, std::ios::binary) << oldListing;
    // Wine gives a volume another serial number once a second drive letter leads to it, so
    // the letter is there before the first run. Wine then names the current folder of a run
    // started inside the parent through that letter, so the first run gets -C through Z:.
    const DriveLetter drive(wine->prefix, parent.path());
    ASSERT_FALSE(drive.root().empty()) << "no drive letter free in the wine prefix";
    HeldRun first(*wine, board, false);
    ASSERT_TRUE(first.reached("held")) << "the first run did not reach its copy";
    const std::string heldName = first.shortName();
    const std::string shortName = heldName.substr(heldName.find_last_of('\\') + 1);
    ASSERT_NE(shortName.find('~'), std::string::npos) << "no short name: " << heldName;

    const std::string full = windowsPathOf(board);
    std::string slashed = full;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::string shortPath = windowsPathOf(parent.path()) + "\\" + shortName;
    const std::string onDrive = drive.root() + "\\BoardFolderLong";
    const Spelling spellings[] = {
        {"current folder", board, "", onDrive},
        {"full path", "/", full, full},
        {"upper case", "/", upperCase(full), upperCase(full)},
        {"forward slashes", "/", slashed, full},
        {"dot dot", "/", full + "\\..\\BoardFolderLong", full},
        {"relative", parent.path(), "BoardFolderLong", onDrive},
        {"long-path prefix", "/", R"(\\?\)" + full, full},
        {"short name", "/", shortPath, shortPath},
        {"second drive letter", "/", onDrive, onDrive},
        {"link on the Unix side", "/", windowsPathOf(parent / "link"),
         windowsPathOf(parent / "link")},
    };
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        const ProgramResult second = secondRun(*wine, spelling);
        ASSERT_TRUE(second.exited);
        EXPECT_EQ(second.exitStatus, 70);
        EXPECT_EQ(second.errorOutput, lockedFolderLine(spelling.fullPath));
        EXPECT_EQ(second.output, "") << "the second run touched the screen";
        EXPECT_EQ(entryNames(board), (Names{nodelistName, listingName}));
        EXPECT_EQ(fileContent(board / listingName), oldListing);
    }

    first.release();
    EXPECT_EQ(first.result().exitStatus, 0);
    EXPECT_EQ(fileContent(board / listingName), sampleListing());
}

// talmerix.exe ended from outside while its interpreter goes on: the folder stays locked until
// the interpreter has ended, and the run after that converts and leaves nothing behind.
TEST_F(WindowsFolderLock, OutlivesARunEndedWhileItsInterpreterCopies) {
    TempFolder folder("talmerix-wine");
    folder.writeFile(nodelistName, sampleNodelist());
    HeldRun first(*wine, folder.path(), true);
    ASSERT_TRUE(first.reached("held")) << "the interpreter did not end its caller and hold";
    EXPECT_NE(first.result().exitStatus, 0);

    ProgramRequest request = windowsRequest(*wine, folder.path());
    request.captureErrorOutput = true;
    const ProgramResult second = runProgram(request);
    EXPECT_EQ(second.exitStatus, 70) << "the lock went with the run";
    EXPECT_EQ(second.errorOutput, lockedFolderLine(windowsPathOf(folder.path())));
    EXPECT_EQ(entryNames(folder), (Names{nodelistName}));

    first.release();
    ASSERT_TRUE(first.reached("done"));
    // The interpreter ends right after its mark.
    ProgramResult third;
    ASSERT_TRUE(waitUntil([&] {
        third = runProgram(request);
        return third.exitStatus != 70;
    }));
    EXPECT_EQ(third.exitStatus, 0) << third.errorOutput;
    EXPECT_EQ(folder.readFile(listingName), sampleListing());
    EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
}

// A folder whose full path under wine, through Z:, has the given length.
std::filesystem::path folderOfPathLength(const TempFolder& base, std::size_t length) {
    std::filesystem::path folder = base.path();
    std::size_t left = length - windowsPathOf(folder).size();
    while (left > 0) {
        const std::size_t part = left > 120 ? 100 : left - 1;
        folder /= std::string(part, 'n');
        left -= part + 1;
    }
    std::filesystem::create_directories(folder);
    return folder;
}

// cmd.exe cannot name NODELIST.TMP in a folder of more than 246 characters: such a folder is
// refused before anything is touched, given by -C or as the current folder.
TEST(WindowsStagingFolder, FolderTooLongForTheInterpreterIsRefusedUntouched) {
    const std::optional<WineSetting> wine = wineSetting();
    if (!wine) {
        GTEST_SKIP() << "no Windows program handed over; make test-windows runs this";
    }
    for (const std::size_t length : {240U, 246U, 247U, 250U, 258U}) {
        for (const bool byOption : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (byOption ? " by -C" : " as current folder"));
            const TempFolder base("talmerix-wine");
            const std::filesystem::path folder = folderOfPathLength(base, length);
            std::ofstream(folder / nodelistName, std::ios::binary) << sampleNodelist();
            ProgramRequest request = windowsRequest(*wine, byOption ? "/" : folder);
            request.captureErrorOutput = true;
            if (byOption) {
                request.arguments.insert(request.arguments.end(), {"-C", windowsPathOf(folder)});
            }

            const ProgramResult result = runProgram(request);

            ASSERT_TRUE(result.exited);
            if (length <= 246) {
                EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
                EXPECT_EQ(fileContent(folder / listingName), sampleListing());
                EXPECT_EQ(entryNames(folder), (Names{nodelistName, listingName}));
                continue;
            }
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_EQ(result.errorOutput,
                      "talmerix: " + (byOption ? windowsPathOf(folder) : std::string(".")) +
                          ": folder path too long for the command interpreter (" +
                          std::to_string(length) + " characters, at most 246)\n");
            EXPECT_EQ(result.output, "") << "the screen was touched";
            EXPECT_EQ(entryNames(folder), (Names{nodelistName}));
            EXPECT_EQ(fileContent(folder / nodelistName), sampleNodelist());
        }
    }
}

}  // namespace
}  // namespace talmerix

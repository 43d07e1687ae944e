#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "WholeRun.h"

namespace talmerix {
namespace {

using Names = std::vector<std::string>;

// The regular files under root, as paths relative to it.
std::set<std::string> filesUnder(const std::filesystem::path& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.insert(std::filesystem::relative(entry.path(), root).string());
        }
    }
    return files;
}

ProgramResult runCmake(const std::filesystem::path& folder, const Names& arguments,
                       const Names& environment) {
    ProgramRequest request;
    request.program = TALMERIX_CMAKE_COMMAND;
    request.folder = folder;
    request.arguments = arguments;
    request.environment = environment;
    request.captureErrorOutput = true;
    return runProgram(request);
}

// An install to a prefix in a temporary folder, straight or under a DESTDIR. A component of its
// own keeps the records of a user's install in the build folder.
struct TestInstall {
    explicit TestInstall(bool underDestdir)
        : installPrefix(underDestdir ? "/opt/talmerix-test" : root.path()),
          prefixFolder(underDestdir ? root.path() / installPrefix.relative_path() : root.path()),
          environment(underDestdir ? Names{"DESTDIR=" + root.path().string()} : Names{}) {}

    ProgramResult install() const {
        return runCmake(root.path(),
                        {"--install", TALMERIX_BUILD_DIR, "--prefix", installPrefix.string(),
                         "--component", "Unspecified"},
                        environment);
    }
    ProgramResult uninstall() const {
        return runCmake(
            root.path(),
            {"-DMANIFEST=" + std::string(TALMERIX_BUILD_DIR) + "/install_manifest_Unspecified.txt",
             "-P", std::string(TALMERIX_SOURCE_DIR) + "/cmake/RemoveInstalled.cmake"},
            environment);
    }

    TempFolder root{"talmerix-root"};
    std::filesystem::path installPrefix;
    std::filesystem::path prefixFolder;
    Names environment;
};

// Installs, runs the installed program and uninstalls it again: the folders the install made
// go with it, a folder that was there before stays.
void checkInstalledTree(bool underDestdir) {
    const TestInstall tree(underDestdir);
    std::filesystem::create_directories(tree.prefixFolder / "bin");
    const ProgramResult install = tree.install();
    ASSERT_EQ(install.exitStatus, 0) << install.errorOutput;
    const std::set<std::string> installed{"bin/talmerix",
                                          "lib/systemd/system/talmerix@.path",
                                          "lib/systemd/system/talmerix@.service",
                                          "lib/systemd/system/talmerix@.timer",
                                          "libexec/talmerix/talmerix-cmd",
                                          "share/doc/talmerix/NODELIST.BBS",
                                          "share/doc/talmerix/README.md",
                                          "share/man/man1/talmerix-cmd.1",
                                          "share/man/man1/talmerix.1"};
    EXPECT_EQ(filesUnder(tree.root.path()).size(), installed.size()) << "files outside the prefix";
    EXPECT_EQ(filesUnder(tree.prefixFolder), installed);

    const TempFolder board("talmerix-board");
    placeSample(board, nodelistName);
    ProgramRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "exec talmerix"};
    request.folder = board.path();
    request.environment = {"PATH=" + (tree.prefixFolder / "bin").string()};
    const ProgramResult result = runProgram(request);
    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_EQ(result.exitStatus, 0);
    expectClosingMessages(result.output);
    EXPECT_EQ(entryNames(board), (Names{nodelistName, listingName}));
    EXPECT_EQ(board.readFile(listingName), sampleListing());

    const ProgramResult uninstall = tree.uninstall();
    ASSERT_EQ(uninstall.exitStatus, 0) << uninstall.errorOutput;
    EXPECT_EQ(filesUnder(tree.root.path()), std::set<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(tree.prefixFolder / "libexec"));
    EXPECT_FALSE(std::filesystem::exists(tree.prefixFolder / "share"));
    EXPECT_TRUE(std::filesystem::is_directory(tree.prefixFolder / "bin")) << "a shared folder went";
}

// A file that cannot be removed (here a folder has taken its name, which even the superuser
// cannot remove as a file) fails the uninstall with the system's reason; the rest goes.
void checkUninstallOfAFileThatStays() {
    const TestInstall tree(false);
    const ProgramResult install = tree.install();
    ASSERT_EQ(install.exitStatus, 0) << install.errorOutput;
    const std::filesystem::path program = tree.prefixFolder / "bin/talmerix";
    std::filesystem::remove(program);
    std::filesystem::create_directories(program / "kept");

    const ProgramResult uninstall = tree.uninstall();

    EXPECT_NE(uninstall.exitStatus, 0);
    EXPECT_NE(uninstall.errorOutput.find(program.string() + "': Is a directory"), std::string::npos)
        << uninstall.errorOutput;
    EXPECT_EQ(filesUnder(tree.root.path()), std::set<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(tree.prefixFolder / "libexec"));
}

// One test for all: every install writes the same records into the build folder.
TEST(InstalledTree, RunsFromPathFindsItsInterpreterInLibexecAndUninstallsCleanly) {
    for (const bool underDestdir : {false, true}) {
        SCOPED_TRACE(underDestdir ? "under DESTDIR" : "straight");
        checkInstalledTree(underDestdir);
    }
    SCOPED_TRACE("a file that stays");
    checkUninstallOfAFileThatStays();
}

// A talmerix copied alone ends in the report of a failed start, and says on standard error
// which interpreter it tried and whether COMSPEC named it.
TEST(InterpreterLookup, ALoneProgramNamesTheInterpreterItTried) {
    const TempFolder copy("talmerix-alone");
    const std::filesystem::path program = copy / "bin/talmerix";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(TALMERIX_BINARY, program);
    const std::filesystem::path tried = copy / "libexec/talmerix/talmerix-cmd";
    for (const bool comspecSet : {false, true}) {
        SCOPED_TRACE(comspecSet ? "COMSPEC set" : "no COMSPEC");
        const TempFolder board("talmerix-board");
        placeSample(board, nodelistName);
        ProgramRequest request;
        request.program = program;
        request.folder = board.path();
        request.environment =
            comspecSet ? Names{"COMSPEC=" + (copy / "missing-interpreter").string()} : Names{};
        request.captureErrorOutput = true;

        const std::filesystem::path interpreter = comspecSet ? copy / "missing-interpreter" : tried;
        const ProgramResult result = runProgram(request);

        ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
        EXPECT_EQ(result.exitStatus, 5);
        expectFatalReport(result.output, "Illegal function call");
        EXPECT_EQ(result.output.find(tried.string()), std::string::npos) << "the report changed";
        EXPECT_EQ(result.errorOutput,
                  "talmerix: error 5: Illegal function call: command interpreter " +
                      interpreter.string() +
                      (comspecSet ? " (from COMSPEC)" : " (COMSPEC names none)") +
                      ": No such file or directory\n");
    }
}

// Without /proc the program cannot read its own path: a talmerix-cmd in the current folder
// must not be taken for its interpreter; only the installed one may be.
TEST(InterpreterLookup, WithoutProcNeverRunsAnInterpreterFromTheCurrentFolder) {
    if (builtWithSanitizers) {
        GTEST_SKIP() << "the sanitizer runtimes need /proc";
    }
    if (!canHideProc()) {
        GTEST_SKIP() << "no right to make a mount namespace here";
    }
    const TempFolder folder("talmerix-noproc");
    placeSample(folder, nodelistName);
    placeOldListing(folder);
    folder.writeFile("talmerix-cmd", "#!/bin/sh\n: > PLANTED\n");
    chmod((folder / "talmerix-cmd").c_str(), 0755);
    ProgramRequest request = talmerixRequest(folder.path());
    request.environment.clear();
    request.withoutProc = true;

    const ProgramResult result = runProgram(request);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    EXPECT_FALSE(folder.exists("PLANTED")) << "the planted interpreter ran";
    if (std::filesystem::exists(TALMERIX_INSTALLED_INTERPRETER)) {
        EXPECT_EQ(result.exitStatus, 0);
    } else {
        EXPECT_EQ(result.exitStatus, 5);
        expectFatalReport(result.output, "Illegal function call");
        EXPECT_EQ(folder.readFile(listingName), oldListing());
    }
}

}  // namespace
}  // namespace talmerix

/*
 * Runs the interpreter binary as a child process in a fresh folder and checks its exit status, the
 * text it writes and the files it leaves behind. A typical test lays out files, calls runLine,
 * which goes through run and becomeInterpreter to execv, and then reads the folder back. The COPY
 * tests share one demand: the destination ends up either as the whole new file or as it was
 * before, with no partial copy beside it, which is why so many of them compare the full list of
 * names. Tests that catch a copy half way poll for its partial file, stop the interpreter and only
 * then act. Checks that need root, strace or a lucky moment skip themselves when they cannot have
 * it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ChildProcess.h"
#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

// What one finished run left behind. An exit status is 0 to 255, so the initial -1 cannot pass for
// one.
struct Outcome {
    int exitStatus = -1;
    std::string output;
};

// A command that waits where it must not is ended by SIGALRM, which fails its test.
constexpr unsigned childTimeLimitSeconds = 20;

// The fixture is built anew for each test, so each starts with an empty folder of its own, and
// what one test leaves cannot reach the next.
class InterpreterTest : public ::testing::Test {
protected:
    // Runs the interpreter in the test folder with the arguments after argument 0, no shell
    // involved, and collects what it writes to standard output.
    // The set-up runs in the child just before the interpreter replaces it.
    Outcome run(
        const std::vector<std::string>& arguments, const std::function<void()>& setUp = [] {}) {
        // The closure runs in the child. Standard output becomes the pipe, and the spare
        // descriptor is closed so that the interpreter does not inherit a second write end.
        const ChildOutput child = runWithPipe([&](int writeEnd) {
            dup2(writeEnd, STDOUT_FILENO);
            close(writeEnd);
            return becomeInterpreter(arguments, setUp);
        });
        return Outcome{child.status, child.written};
    }

    // Starts the interpreter with its output thrown away and returns at once.
    pid_t start(const std::vector<std::string>& arguments) {
        // Nobody reads the output of such a run, so it goes to the null device, where a write can
        // neither block nor fail for want of a reader. The caller has to collect the child with
        // waitForChild.
        return startChild([&] {
            const int nowhere = open("/dev/null", O_WRONLY);
            dup2(nowhere, STDOUT_FILENO);
            return becomeInterpreter(arguments, [] {});
        });
    }

    // Hands over the whole command line as one argument after /C, so redirection signs and blanks
    // reach the interpreter untouched.
    Outcome runLine(const std::string& commandLine) { return run({"/C", commandLine}); }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            found.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order. Sorting by byte value lets tests compare
        // with a fixed list, in which capitals come before small letters: A, link, sub, target.
        std::sort(found.begin(), found.end());
        return found;
    }
    void writeFile(const std::string& name, const std::string& content) {
        folder_.writeFile(name, content);
    }
    std::string readFile(const std::string& name) { return folder_.readFile(name); }
    bool exists(const std::string& name) { return folder_.exists(name); }

    // Protected rather than private, because the test bodies, which are subclasses of the fixture,
    // build their paths from it.
    TempFolder folder_{"talmerix-cmd"};

private:
    // Called in the child. It returns only when the interpreter could not be started, and 127 is
    // then the child's exit status, which differs from the 0 and 1 that the tests expect of the
    // interpreter.
    int becomeInterpreter(const std::vector<std::string>& arguments,
                          const std::function<void()>& setUp) {
        // Owns the characters that argv points into. It must not grow or be destroyed once the
        // pointers are taken, or they would dangle.
        std::vector<std::string> words{TALMERIX_CMD_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Done before the set-up and the start, so that bare names such as NODELIST.BBS mean files
        // in the test folder.
        if (chdir(folder_.path().c_str()) != 0) {
            return 127;
        }
        // A pending alarm survives execv, so the limit set here goes on to count for the
        // interpreter. It belongs to this child alone and cannot end the test process.
        alarm(childTimeLimitSeconds);
        setUp();
        execv(argv[0], argv.data());
        return 127;
    }
};

// Gives 256 times repeats bytes, so everyByteValue(12 * 1024) is 3 MiB. With the null byte, CR, LF
// and all values above 127 in it, a copy that treats its data as text would show.
std::string everyByteValue(std::size_t repeats) {
    std::string bytes;
    for (std::size_t round = 0; round < repeats; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes.push_back(static_cast<char>(value));
        }
    }
    return bytes;
}

TEST_F(InterpreterTest, CopyIsByteExactAndReplacesLongerDestination) {
    // Sizes of 0, 256 and 3145728 bytes: nothing to copy, a small file, and one too large to count
    // on a single transfer.
    const std::vector<std::string> sources{"", everyByteValue(1), everyByteValue(12 * 1024)};
    for (const std::string& source : sources) {
        writeFile("NODELIST.BBS", source);
        // 100 bytes longer than the source, so a copy that wrote over the old file without
        // shortening it would leave a tail of x and fail the comparison.
        writeFile("NODELIST.TMP", std::string(source.size() + 100, 'x'));
        const Outcome outcome = runLine("COPY NODELIST.BBS NODELIST.TMP");
        EXPECT_EQ(outcome.exitStatus, 0) << source.size();
        EXPECT_EQ(outcome.output, "1 file(s) copied\r\n");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of
        // binary data.
        EXPECT_TRUE(readFile("NODELIST.TMP") == source) << source.size();
        EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.TMP"}));
    }
}

// A link as destination is replaced itself: what it names, a file, a folder or a device,
// gets no byte, and a link that names nothing is no way to a new file either.
TEST_F(InterpreterTest, CopyOverLinkReplacesTheLinkItself) {
    writeFile("A", "new content");
    writeFile("target", "older and longer content");
    std::filesystem::create_directory(folder_ / "sub");
    // The first two and the last are relative to the test folder. The last names nothing, and its
    // absence from the list of names below shows that no file was made through the link.
    for (const char* linked : {"target", "sub", "/dev/null", "gone"}) {
        std::filesystem::create_symlink(linked, folder_ / "link");
        EXPECT_EQ(runLine("COPY A link").exitStatus, 0) << linked;
        // Has to be checked apart from the content: readFile follows links, so it would also find
        // the new content in a file written through the link.
        EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "link")) << linked;
        EXPECT_EQ(readFile("link"), "new content") << linked;
        EXPECT_EQ(readFile("target"), "older and longer content") << linked;
        EXPECT_EQ(names(), (std::vector<std::string>{"A", "link", "sub", "target"})) << linked;
        EXPECT_TRUE(std::filesystem::is_empty(folder_ / "sub")) << linked;
        // By now a plain file. create_symlink throws when the name is taken, so it has to go
        // before the next round.
        std::filesystem::remove(folder_ / "link");
    }
}

// The copy gets the source's rights through the umask, as a new file would, and never
// rights wider than those of the file it replaces.
TEST_F(InterpreterTest, CopyGetsTheSourcesRightsThroughTheUmask) {
    // The expected mode is the source's mode without the umask's bits, cut down further to the
    // older file's mode when there is one. 0666 under umask 027 gives 0640; 0644 under 022 stays
    // 0644, and an older file of 0640 reduces it to 0640.
    struct Case {
        mode_t source;
        mode_t umask;
        std::optional<mode_t> older;
        mode_t expected;
    };
    for (const Case& c : {Case{0600, 0, std::nullopt, 0600}, Case{0644, 022, std::nullopt, 0644},
                          Case{0666, 027, std::nullopt, 0640}, Case{0755, 0, std::nullopt, 0755},
                          Case{0644, 022, 0640, 0640}, Case{0600, 0, 0666, 0600}}) {
        writeFile("NODELIST.BBS", "nodelist");
        // Set explicitly, since a file made by writeFile gets its rights through the umask of the
        // test process.
        chmod((folder_ / "NODELIST.BBS").c_str(), c.source);
        // Clears the result of the round before, which would otherwise count as an older file in
        // the cases that want none.
        std::filesystem::remove(folder_ / "NODELIST.TMP");
        if (c.older) {
            writeFile("NODELIST.TMP", "older");
            chmod((folder_ / "NODELIST.TMP").c_str(), *c.older);
        }
        // The umask is set in the child just before the interpreter starts, which inherits it; the
        // test process keeps its own.
        const mode_t mask = c.umask;
        EXPECT_EQ(run({"/C", "COPY NODELIST.BBS NODELIST.TMP"}, [mask] { umask(mask); }).exitStatus,
                  0);
        struct stat status {};
        ASSERT_EQ(stat((folder_ / "NODELIST.TMP").c_str(), &status), 0);
        // 07777 drops the file type from st_mode and keeps the set-id and sticky bits, so an
        // unwanted one of those would show too.
        EXPECT_EQ(status.st_mode & 07777, c.expected)
            << std::oct << c.source << " umask " << c.umask;
    }
}

TEST_F(InterpreterTest, CopyCreatesDestinationAndCopiesIntoFolder) {
    writeFile("A", "abc\r\n");
    std::filesystem::create_directory(folder_ / "sub");
    EXPECT_EQ(runLine("COPY A B").exitStatus, 0);
    // A folder as destination receives the file under the source's own name, here sub/A.
    EXPECT_EQ(runLine("COPY A sub").exitStatus, 0);
    EXPECT_EQ(readFile("B"), "abc\r\n");
    EXPECT_EQ(readFile("sub/A"), "abc\r\n");
}

TEST_F(InterpreterTest, SourceThatCannotBeCopiedLeavesDestinationAsItWas) {
    struct Case {
        const char* commandLine;
        const char* expectedOutput;
    };
    writeFile("NODELIST.BBS", "new");
    std::filesystem::create_directory(folder_ / "folder");
    // Neither a FIFO without a writer nor an endless device may hold up or fill anything.
    ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    // A link of the test's own account to an endless source: following it is allowed, reading from
    // it is not.
    std::filesystem::create_symlink("/dev/zero", folder_ / "zero");
    // NODELIST.* and NODELIST.BB? would match the existing NODELIST.BBS, so their cases show that
    // COPY takes such a pattern as a plain name and does not expand it. The last case names one
    // file twice and is the only one that also reports a count.
    const std::vector<Case> cases{
        {"COPY MISSING.BBS NODELIST.TMP", "File not found\r\n"},
        {"COPY NODELIST.* NODELIST.TMP", "File not found\r\n"},
        {"COPY NODELIST.BB? NODELIST.TMP", "File not found\r\n"},
        {"COPY folder NODELIST.TMP", "File not found\r\n"},
        {"COPY fifo NODELIST.TMP", "Access denied\r\n"},
        {"COPY zero NODELIST.TMP", "Access denied\r\n"},
        {"COPY NUL NODELIST.TMP", "Access denied\r\n"},
        {"COPY NODELIST.TMP NODELIST.TMP",
         "File cannot be copied onto itself\r\n0 file(s) copied\r\n"},
    };
    for (const Case& c : cases) {
        // Written again for each case, so damage done by one command is not blamed on the next.
        writeFile("NODELIST.TMP", "older staging file");
        const Outcome outcome = runLine(c.commandLine);
        EXPECT_EQ(outcome.exitStatus, 1) << c.commandLine;
        EXPECT_EQ(outcome.output, c.expectedOutput) << c.commandLine;
        EXPECT_EQ(readFile("NODELIST.TMP"), "older staging file") << c.commandLine;
    }
    // Shows that no partial copy was left and that the refused sources are still there.
    EXPECT_EQ(names(),
              (std::vector<std::string>{"NODELIST.BBS", "NODELIST.TMP", "fifo", "folder", "zero"}));
}

// The source is reached through the running account's links, in every part of its name; a
// link of another account's on the way is refused, so it cannot have a private file of the
// runner's copied where it reads the copy.
TEST_F(InterpreterTest, SourceFollowsOnlyTheRunningAccountsLinks) {
    std::filesystem::create_directory(folder_ / "private");
    writeFile("private/secret", "secret");
    std::filesystem::create_symlink("private/secret", folder_ / "own-file");
    std::filesystem::create_symlink("private", folder_ / "own-folder");
    for (const char* source : {"own-file", "own-folder/secret"}) {
        EXPECT_EQ(runLine(std::string("COPY ") + source + " NODELIST.TMP>NUL").exitStatus, 0)
            << source;
        EXPECT_EQ(readFile("NODELIST.TMP"), "secret") << source;
        std::filesystem::remove(folder_ / "NODELIST.TMP");
    }
    // The checks above hold for any account. Skipping leaves the test body here, so only the part
    // with foreign links is lost.
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another account";
    }
    constexpr uid_t anotherAccount = 54321;
    std::filesystem::create_symlink("private/secret", folder_ / "NODELIST.BBS");
    std::filesystem::create_symlink("private", folder_ / "foreign-folder");
    for (const char* link : {"NODELIST.BBS", "foreign-folder"}) {
        // lchown changes the owner of the link itself. chown would follow it and give away the
        // secret file or its folder instead.
        ASSERT_EQ(lchown((folder_ / link).c_str(), anotherAccount, anotherAccount), 0) << link;
    }
    for (const char* source : {"NODELIST.BBS", "foreign-folder/secret"}) {
        const Outcome outcome = runLine(std::string("COPY ") + source + " NODELIST.TMP");
        EXPECT_EQ(outcome.exitStatus, 1) << source;
        EXPECT_EQ(outcome.output, "Access denied\r\n") << source;
        EXPECT_FALSE(exists("NODELIST.TMP")) << source;
    }
}

// The folder of a name to delete is reached through the running account's links only: a link
// of another account's on the way cannot have a file of the runner's deleted elsewhere.
TEST_F(InterpreterTest, DeleteReachesItsFolderOnlyThroughTheRunningAccountsLinks) {
    std::filesystem::create_directory(folder_ / "private");
    std::filesystem::create_symlink("private", folder_ / "own-folder");
    // A link to a link, with an absolute target. The name own-chain/./file passes through
    // own-chain, own-folder and private and has a dot part on the way, so the walk has to cope
    // with all of these.
    std::filesystem::create_symlink(folder_ / "own-folder", folder_ / "own-chain");
    for (const char* name : {"private/file", "own-folder/file", "own-chain/./file"}) {
        // Inside the loop because each successful DEL removes the file that the next name needs.
        writeFile("private/file", "the runner's");
        EXPECT_EQ(runLine(std::string("DEL ") + name).exitStatus, 0) << name;
        EXPECT_FALSE(exists("private/file")) << name;
    }
    EXPECT_EQ(runLine("DEL own-folder/missing").output, "File not found\r\n");
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another account";
    }
    constexpr uid_t anotherAccount = 54321;
    writeFile("private/file", "the runner's");
    std::filesystem::create_symlink("private", folder_ / "foreign-folder");
    ASSERT_EQ(lchown((folder_ / "foreign-folder").c_str(), anotherAccount, anotherAccount), 0);
    // The runner owns this link, but it leads on to one that it does not own. Checking only the
    // links written in the given name would let the deletion through.
    std::filesystem::create_symlink("foreign-folder", folder_ / "own-to-foreign");
    for (const char* name : {"foreign-folder/file", "own-to-foreign/file"}) {
        const Outcome outcome = runLine(std::string("DEL ") + name);
        EXPECT_EQ(outcome.exitStatus, 1) << name;
        EXPECT_EQ(outcome.output, "Access denied\r\n") << name;
        EXPECT_EQ(readFile("private/file"), "the runner's") << name;
    }
}

// The copy stops part way: the older, longer destination stays whole and nothing else is left.
TEST_F(InterpreterTest, CopyThatStopsPartWayKeepsTheOlderDestination) {
    // The limit is 65536 bytes and the source has 262144, so the copy is bound to fail after its
    // start. The older file has 524288 bytes, written by the test process, to which the limit does
    // not apply.
    constexpr rlim_t fileSizeLimit = 64 * 1024;
    const std::string source = everyByteValue(1024);
    const std::string older = everyByteValue(2048);
    writeFile("NODELIST.BBS", source);
    writeFile("NODELIST.TMP", older);
    const Outcome outcome = run({"/C", "COPY NODELIST.BBS NODELIST.TMP"}, [] {
        // The interpreter is started as talmerix starts it, with the signal's default action.
        signal(SIGXFSZ, SIG_DFL);
        // Resource limits are kept across execv, so this one holds for the interpreter. It counts
        // for files and not for the pipe, so the error message still gets out.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.output, "Insufficient disk space\r\n0 file(s) copied\r\n");
    EXPECT_TRUE(readFile("NODELIST.TMP") == older);
    EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.TMP"}));
}

TEST_F(InterpreterTest, CopyToAFullDeviceIsReported) {
    writeFile("A", "abc");
    // /dev/full can be opened for writing, but each write fails for lack of space, so the fault
    // appears only once data is written.
    const Outcome outcome = run({"/C", "COPY A /dev/full"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.output, "Insufficient disk space\r\n0 file(s) copied\r\n");
}

// Faults that strace injects into one call of the copy, the destination an older and longer
// file: an interrupted call is made again, and a copy_file_range that stops short of the end
// hands over to read and write. Either way the copy comes out whole.
TEST_F(InterpreterTest, CopyComesOutWholeDespiteInterruptedCallsAndAnEarlyStop) {
    constexpr const char* strace = "/usr/bin/strace";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime's own calls would take the injected faults";
#endif
    if (access(strace, X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    // 16384 bytes against 32768 in the older file, so neither an early stop nor a leftover tail
    // could pass for a whole copy.
    const std::string source = everyByteValue(64);
    // strace's when=N picks the Nth call of that name, and the real call is not made. retval=0
    // makes copy_file_range report that nothing was left to copy, which looks like the end of the
    // source although no byte was moved.
    for (const char* injection : {
             "copy_file_range:retval=0:when=1",
             "copy_file_range:error=EINTR:when=1",
             "openat:error=EINTR:when=1",
             "openat:error=EINTR:when=2",
             "newfstatat:error=EINTR:when=1",
             "newfstatat:error=EINTR:when=2",
             "faccessat2:error=EINTR:when=1",
             "fchmod:error=EINTR:when=1",
             "rename:error=EINTR:when=1",
             "write:error=EINTR:when=1",
         }) {
        writeFile("NODELIST.BBS", source);
        writeFile("NODELIST.TMP", everyByteValue(128));
        // Built by hand and not with run, because the program to execute here is strace, which
        // gets the interpreter and its arguments as its own last arguments.
        const ChildOutput child = runWithPipe([&](int writeEnd) {
            dup2(writeEnd, STDOUT_FILENO);
            close(writeEnd);
            if (chdir(folder_.path().c_str()) != 0) {
                return 127;
            }
            // Needs a name of its own: argv holds a pointer into it that must stay valid until
            // execv.
            const std::string inject = std::string("inject=") + injection;
            // The trace goes to the null device and -qq silences strace's own messages. strace
            // ends with the exit status of the program it runs, so child.status below is the
            // interpreter's.
            std::vector<const char*> argv{strace,
                                          "-qq",
                                          "-o",
                                          "/dev/null",
                                          "-e",
                                          inject.c_str(),
                                          TALMERIX_CMD_BINARY,
                                          "/C",
                                          "COPY NODELIST.BBS NODELIST.TMP",
                                          nullptr};
            execv(strace, const_cast<char**>(argv.data()));
            return 127;
        });
        EXPECT_EQ(child.status, 0) << injection;
        EXPECT_EQ(child.written, "1 file(s) copied\r\n") << injection;
        EXPECT_TRUE(readFile("NODELIST.TMP") == source) << injection;
        EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.TMP"})) << injection;
    }
}

// A signal that ends the interpreter during a copy leaves no partial file, SIGKILL included,
// and the older destination as it was. The interpreter is held stopped while the signal is
// sent, so the copy cannot finish meanwhile.
class InterruptedCopyTest : public InterpreterTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedCopyTest, LeavesNoPartialFile) {
    // 64 MiB, large enough to give the polling below a fair chance of seeing the copy under way.
    constexpr std::size_t sourceBytes = 64 << 20;
    constexpr auto pollInterval = std::chrono::microseconds(100);
    const std::string older = "older staging file";
    writeFile("NODELIST.BBS", std::string(sourceBytes, 'n'));
    writeFile("NODELIST.TMP", older);
    const pid_t interpreter = start({"/C", "COPY NODELIST.BBS NODELIST.TMP"});
    // No partial copy and an empty one both count as not yet copying, so the signal arrives when
    // some data has been written.
    const auto copying = [&] {
        return partialCopySize(interpreter, folder_.path()).value_or(0) > 0;
    };
    const auto destinationSize = [&] {
        return std::filesystem::file_size(folder_ / "NODELIST.TMP");
    };
    // Ends when a partial copy has data, or when the destination is no longer 18 bytes long
    // because the finished copy has taken its place. Without the second condition a very quick
    // copy would leave this waiting for ever.
    while (!copying() && destinationSize() == older.size()) {
        std::this_thread::sleep_for(pollInterval);
    }
    kill(interpreter, SIGSTOP);
    // Asked again because the copy may have ended between the last poll and the stop. Only with
    // the interpreter stopped does the answer stay true.
    if (!copying()) {
        kill(interpreter, SIGKILL);
        waitForChild(interpreter);
        GTEST_SKIP() << "the copy ended before it could be interrupted";
    }
    // SIGKILL ends even a stopped process at once. The other signals stay pending until SIGCONT
    // lets the interpreter run, and it meets them before it can get on with the copy.
    kill(interpreter, GetParam());
    kill(interpreter, SIGCONT);
    // After SIGKILL the status tells of the signal. For the others it is 1, so the interpreter has
    // to catch the signal and end by itself rather than die of it.
    EXPECT_EQ(waitForChild(interpreter), GetParam() == SIGKILL ? killedBySignal + SIGKILL : 1);
    EXPECT_EQ(readFile("NODELIST.TMP"), older);
    // A killed process cannot tidy up, so with SIGKILL this holds only if the unfinished copy had
    // no name in the folder.
    EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.TMP"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCopyTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL),
                         SignalName());

// A source that another program changes while it is copied (cut short, grown, or rewritten
// in place with the same size) fails the copy and leaves the older destination. The
// interpreter is held stopped while the source changes.
struct ChangedSourceCase {
    // Becomes part of the test's name through CaseName, so it has to be unique and made of
    // letters, digits and underscores.
    const char* name;
    // Gets the path of the source and is called while the interpreter is stopped in the middle of
    // its copy.
    std::function<void(const std::filesystem::path&)> change;

    // Printed by its name: the default prints the object's bytes.
    friend void PrintTo(const ChangedSourceCase& testCase, std::ostream* out) {
        *out << testCase.name;
    }
};

class ChangedSourceTest : public InterpreterTest,
                          public ::testing::WithParamInterface<ChangedSourceCase> {};

TEST_P(ChangedSourceTest, FailsTheCopy) {
    constexpr std::size_t sourceBytes = 64 << 20;
    const std::string older = "older staging file";
    writeFile("NODELIST.BBS", std::string(sourceBytes, 'n'));
    writeFile("NODELIST.TMP", older);
    // Two processes deep: the closure runs in a child, which starts the interpreter as a child of
    // its own. The middle process can then poll, stop and continue the interpreter while its
    // output goes to the pipe.
    const ChildOutput child = runWithPipe([&](int writeEnd) {
        const pid_t interpreter = startChild([&] {
            dup2(writeEnd, STDOUT_FILENO);
            close(writeEnd);
            if (chdir(folder_.path().c_str()) != 0) {
                return 127;
            }
            execl(TALMERIX_CMD_BINARY, TALMERIX_CMD_BINARY, "/C", "COPY NODELIST.BBS NODELIST.TMP",
                  nullptr);
            return 127;
        });
        // The interpreter has its own copy. The middle process writes nothing, so from here it
        // does not keep the pipe open.
        close(writeEnd);
        while (partialCopySize(interpreter, folder_.path()).value_or(0) == 0 &&
               std::filesystem::file_size(folder_ / "NODELIST.TMP") == older.size()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        kill(interpreter, SIGSTOP);
        // Taken after the stop, so the answer cannot go stale before the source is changed. An
        // interpreter that was already done leaves the source as it is.
        const bool caught = partialCopySize(interpreter, folder_.path()).has_value();
        if (caught) {
            GetParam().change(folder_ / "NODELIST.BBS");
        }
        kill(interpreter, SIGCONT);
        const int status = waitForChild(interpreter);
        // GTEST_SKIP in this child would not reach the test process, so 77 carries the news that
        // the moment was missed. It is distinct from the statuses 0, 1 and 127 otherwise expected
        // here.
        return caught ? status : 77;
    });
    if (child.status == 77) {
        GTEST_SKIP() << "the copy ended before the source could be changed";
    }
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.written, "Source file changed while it was copied\r\n0 file(s) copied\r\n");
    EXPECT_EQ(readFile("NODELIST.TMP"), older);
    EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.TMP"}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedSourceTest,
    ::testing::Values(ChangedSourceCase{"CutShort",
                                        [](const std::filesystem::path& source) {
                                            // From 67108864 bytes down to 1000.
                                            std::filesystem::resize_file(source, 1000);
                                        }},
                      ChangedSourceCase{"Grown",
                                        [](const std::filesystem::path& source) {
                                            // Append mode adds 15 bytes at the end and leaves the
                                            // rest alone.
                                            std::ofstream(source, std::ios::app)
                                                << "one more line\r\n";
                                        }},
                      ChangedSourceCase{"RewrittenInPlace",
                                        [](const std::filesystem::path& source) {
                                            // Opening for reading and writing keeps the content,
                                            // whereas writing alone would truncate the file. Nine
                                            // bytes at the start change and the size does not, so
                                            // comparing sizes cannot reveal this case.
                                            std::fstream file(source, std::ios::in | std::ios::out);
                                            file.seekp(0);
                                            file << "rewritten";
                                        }}),
    CaseName());

// Partial copies left by writers that ended without removing them (SIGKILL, a failing
// removal) go with the next copy to that destination, also while the writer is a zombie
// not yet reaped; those of running writers, another account's, and every other file stay.
TEST_F(InterpreterTest, CopyRemovesPartialCopiesOfEndedWriters) {
    // Waited for at once, so its process number no longer belongs to a running process when the
    // copy looks at it.
    const pid_t ended = startChild([] { return 0; });
    waitForChild(ended);
    const pid_t zombie = startChild([] { return 0; });
    siginfo_t exited{};
    // WNOWAIT waits until the child has exited but leaves it unreaped. Without the wait it might
    // still be running during the copy, and its file would rightly stay.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &exited, WEXITED | WNOWAIT), 0);
    const std::string zombieWriter = "NODELIST.TMP.copy-" + std::to_string(zombie) + "-1";
    writeFile(zombieWriter, "left by a writer not yet reaped");
    // The names are built as destination, ".copy-", the writer's process number and a further
    // number: writer 4711 would leave NODELIST.TMP.copy-4711-0.
    const std::string endedWriter = "NODELIST.TMP.copy-" + std::to_string(ended) + "-0";
    // This test process is the writer here, and it surely runs throughout the copy.
    const std::string runningWriter = "NODELIST.TMP.copy-" + std::to_string(getpid()) + "-3";
    // Near misses that have to stay: a writer that is no number, no writer at all, and a partial
    // copy of a different destination.
    const std::vector<std::string> others{"NODELIST.TMP.copy-x-0", "NODELIST.TMP.copy-",
                                          "OTHER.TMP.copy-" + std::to_string(ended) + "-0"};
    writeFile("NODELIST.BBS", "nodelist");
    for (const std::string& name : others) {
        writeFile(name, "keep");
    }
    writeFile(endedWriter, "left by a killed copy");
    writeFile(runningWriter, "being written");
    // Another account's files of that pattern, in a folder both can write: its own file, and
    // a hard link to one.
    std::vector<std::string> foreign;
    if (geteuid() == 0) {
        constexpr uid_t anotherAccount = 54321;
        // Both carry the ended writer's number, so nothing but their owner protects them. The hard
        // link shares its owner with the file it was made from.
        foreign = {"NODELIST.TMP.copy-" + std::to_string(ended) + "-5",
                   "NODELIST.TMP.copy-" + std::to_string(ended) + "-6"};
        writeFile(foreign[0], "another account's");
        ASSERT_EQ(chown((folder_ / foreign[0]).c_str(), anotherAccount, anotherAccount), 0);
        std::filesystem::create_hard_link(folder_ / foreign[0], folder_ / foreign[1]);
    }
    EXPECT_EQ(runLine("COPY NODELIST.BBS NODELIST.TMP>NUL").exitStatus, 0);
    // The files of the ended writer and of the zombie are missing from this list on purpose: these
    // two the copy has to remove.
    std::vector<std::string> expected{"NODELIST.BBS", "NODELIST.TMP", runningWriter};
    expected.insert(expected.end(), others.begin(), others.end());
    expected.insert(expected.end(), foreign.begin(), foreign.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    // Reaped only now, so that it was a zombie for the whole of the copy.
    waitForChild(zombie);
}

TEST_F(InterpreterTest, MissingSourceCreatesNoDestination) {
    EXPECT_EQ(runLine("COPY NODELIST.BBS NODELIST.TMP>NUL").exitStatus, 1);
    EXPECT_FALSE(exists("NODELIST.TMP"));
}

// DEL of a link removes the link; what it names stays.
TEST_F(InterpreterTest, DeleteRemovesALinkItself) {
    writeFile("target", "stays");
    std::filesystem::create_symlink("target", folder_ / "NODELIST.TMP");
    EXPECT_EQ(runLine("DEL NODELIST.TMP").exitStatus, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"target"}));
    EXPECT_EQ(readFile("target"), "stays");
}

TEST_F(InterpreterTest, DeleteCommandsInAnyCaseRemoveTheFile) {
    for (const char* command : {"DEL", "del", "Erase", "ERASE"}) {
        writeFile("NODELIST.TMP", "x");
        // Shows that DEL takes away the named file and nothing beside it.
        writeFile("OTHER", "y");
        const Outcome outcome = runLine(std::string(command) + " NODELIST.TMP");
        EXPECT_EQ(outcome.exitStatus, 0) << command;
        EXPECT_EQ(outcome.output, "") << command;
        EXPECT_FALSE(exists("NODELIST.TMP")) << command;
        EXPECT_TRUE(exists("OTHER")) << command;
    }
}

TEST_F(InterpreterTest, DeleteThatFindsNothingToRemoveFails) {
    struct Case {
        const char* commandLine;
        const char* expectedOutput;
    };
    writeFile("NODELIST.TMP", "x");
    std::filesystem::create_directory(folder_ / "folder");
    // NODELIST.* would match the file written above, so the pattern is not expanded here either. A
    // folder and the null device exist but are not files that DEL may remove, hence the different
    // message.
    const std::vector<Case> cases{
        {"DEL MISSING.TMP", "File not found\r\n"},
        {"DEL NODELIST.*", "File not found\r\n"},
        {"DEL folder", "Access denied\r\n"},
        {"DEL NUL", "Access denied\r\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runLine(c.commandLine);
        EXPECT_EQ(outcome.exitStatus, 1) << c.commandLine;
        EXPECT_EQ(outcome.output, c.expectedOutput) << c.commandLine;
    }
    EXPECT_TRUE(exists("NODELIST.TMP"));
    EXPECT_TRUE(exists("folder"));
}

TEST_F(InterpreterTest, NullDeviceInAnyCaseIsNoFile) {
    struct Case {
        const char* commandLine;
        const char* expectedOutput;
    };
    // The first four silence the report with the null device, in several spellings and with both
    // kinds of redirection. The last uses it as destination, where the copy counts as done and is
    // reported.
    const std::vector<Case> cases{
        {"COPY A B>NUL", ""},
        {"COPY A B >nul", ""},
        {"COPY A B > Nul", ""},
        {"COPY A B>>NUL", ""},
        {"COPY A NUL", "1 file(s) copied\r\n"},
    };
    writeFile("A", "abc");
    for (const Case& c : cases) {
        const Outcome outcome = runLine(c.commandLine);
        EXPECT_EQ(outcome.exitStatus, 0) << c.commandLine;
        EXPECT_EQ(outcome.output, c.expectedOutput) << c.commandLine;
        // Where file names are case-sensitive each spelling would be a file of its own, so one
        // check would not do.
        for (const char* spelling : {"NUL", "nul", "Nul"}) {
            EXPECT_FALSE(exists(spelling)) << c.commandLine;
        }
    }
}

TEST_F(InterpreterTest, RedirectionToFileReplacesOrAppends) {
    struct Case {
        const char* commandLine;
        const char* expectedFile;
    };
    // Failure messages follow the redirection as well, and it may stand before the command. The
    // exit status is left out of the checks because the cases mix commands that succeed and
    // commands that fail.
    const std::vector<Case> cases{
        {"COPY A B>OUT", "1 file(s) copied\r\n"},
        {"COPY A B > OUT", "1 file(s) copied\r\n"},
        {"COPY A B>>OUT", "earlier\r\n1 file(s) copied\r\n"},
        {"COPY A B >> OUT", "earlier\r\n1 file(s) copied\r\n"},
        {">OUT COPY A B", "1 file(s) copied\r\n"},
        {"DEL MISSING >OUT", "File not found\r\n"},
        {"DEL MISSING>>OUT", "earlier\r\nFile not found\r\n"},
        {"FORMAT C:>OUT", "Bad command or file name\r\n"},
    };
    writeFile("A", "abc");
    for (const Case& c : cases) {
        // Gives each case the same earlier line, which > has to drop and >> has to keep in front.
        writeFile("OUT", "earlier\r\n");
        const Outcome outcome = runLine(c.commandLine);
        EXPECT_EQ(outcome.output, "") << c.commandLine;
        EXPECT_EQ(readFile("OUT"), c.expectedFile) << c.commandLine;
    }
}

TEST_F(InterpreterTest, RedirectionWithoutNameIsRefused) {
    writeFile("A", "abc");
    const Outcome outcome = runLine("COPY A B >");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.output, "Syntax error\r\n");
    // The line is refused as a whole, before the copy in front of the sign is made.
    EXPECT_FALSE(exists("B"));
}

TEST_F(InterpreterTest, UnknownCommandIsReported) {
    // COPYA shows that a word which merely begins with a known command is not taken for it.
    for (const char* commandLine : {"FORMAT C:", "COPYA B C", "TYPE A"}) {
        const Outcome outcome = runLine(commandLine);
        EXPECT_EQ(outcome.exitStatus, 1) << commandLine;
        EXPECT_EQ(outcome.output, "Bad command or file name\r\n") << commandLine;
    }
}

TEST_F(InterpreterTest, CommandLineMayComeWholeOrSplitAfterSwitchInAnyCase) {
    // Arguments after the switch are joined again into one command line, so COPY, A, B and Copy,
    // "A B" both mean the same copy.
    const std::vector<std::vector<std::string>> invocations{
        {"/C", "COPY A B"}, {"/c", "copy A B"}, {"/C", "COPY", "A", "B"}, {"/c", "Copy", "A B"}};
    for (const auto& invocation : invocations) {
        writeFile("A", "abc");
        // Makes sure that B comes from this round. In the first round there is none, which remove
        // accepts without an error.
        std::filesystem::remove(folder_ / "B");
        EXPECT_EQ(run(invocation).exitStatus, 0) << invocation[1];
        EXPECT_EQ(readFile("B"), "abc") << invocation[1];
    }
}

TEST_F(InterpreterTest, WithoutSwitchNothingRunsAndUsageIsShown) {
    writeFile("A", "abc");
    // No arguments, a command without a switch, and a different switch.
    for (const std::vector<std::string>& invocation :
         std::vector<std::vector<std::string>>{{}, {"COPY", "A", "B"}, {"/K", "COPY A B"}}) {
        const Outcome outcome = run(invocation);
        EXPECT_EQ(outcome.exitStatus, 1);
        // The wording of the usage text is left open; it only has to be there and end with CR LF.
        EXPECT_NE(outcome.output, "");
        EXPECT_TRUE(outcome.output.ends_with("\r\n"));
        EXPECT_FALSE(exists("B"));
    }
}

TEST_F(InterpreterTest, EmptyCommandLineSucceedsQuietly) {
    // The switch with nothing after it, and with blanks only.
    for (const std::vector<std::string>& invocation :
         std::vector<std::vector<std::string>>{{"/C"}, {"/C", "  "}}) {
        const Outcome outcome = run(invocation);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.output, "");
    }
}

TEST_F(InterpreterTest, WrongNumberOfNamesIsRefused) {
    writeFile("A", "abc");
    for (const char* commandLine : {"COPY", "COPY A", "COPY A B C", "DEL", "DEL A B"}) {
        const Outcome outcome = runLine(commandLine);
        EXPECT_EQ(outcome.exitStatus, 1) << commandLine;
        EXPECT_EQ(outcome.output, "Invalid number of parameters\r\n") << commandLine;
    }
    // DEL A B names an existing file first, so this shows that the count is checked before
    // anything is deleted.
    EXPECT_EQ(readFile("A"), "abc");
}

}  // namespace
}  // namespace talmerix

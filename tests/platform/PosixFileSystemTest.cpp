/*
 * Checks how errno values and the outcome of real file calls become FileFailure results. Two
 * tables exercise the mapping functions alone; the other tests work through a fixture that moves
 * the process into a fresh folder, so that short relative names reach the kernel there. What
 * cannot be undone in a process, such as a lowered hard limit, a system call filter or death by a
 * signal, happens in a forked child, and its exit status carries the verdict back. Several tests
 * also compare the next free descriptor before and after a refused open, to show that nothing
 * stays open.
 */
#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/ChildProcess.h"

namespace talmerix {
namespace {

TEST(FileFailureOfTest, MapsErrnoValuesForEachOperation) {
    struct Case {
        int error;
        Operation operation;
        FileFailure expected;
    };
    // The operation matters as much as the error: ENOSPC means a full directory on create but a
    // full disk on write, and EIO is a write fault only on write. Codes without a closer meaning
    // here, such as ELOOP and EINVAL, come out as diskFailure. The two medium errors are compiled
    // in only where the platform defines both.
    const Case cases[] = {
        {ENOENT, Operation::open, FileFailure::missing},
        {ENOENT, Operation::create, FileFailure::missing},
        {ENOTDIR, Operation::open, FileFailure::pathNotFound},
        {EACCES, Operation::open, FileFailure::accessDenied},
        {EPERM, Operation::create, FileFailure::accessDenied},
        {EISDIR, Operation::open, FileFailure::accessDenied},
        {EAGAIN, Operation::read, FileFailure::sharingViolation},
        {EWOULDBLOCK, Operation::write, FileFailure::sharingViolation},
        {EBUSY, Operation::open, FileFailure::sharingViolation},
        {ETXTBSY, Operation::open, FileFailure::sharingViolation},
        {EROFS, Operation::create, FileFailure::writeProtected},
        {EMFILE, Operation::open, FileFailure::noFreeHandle},
        {ENFILE, Operation::create, FileFailure::noFreeHandle},
        {ENOSPC, Operation::create, FileFailure::directoryFull},
        {EDQUOT, Operation::create, FileFailure::directoryFull},
        {ENOSPC, Operation::write, FileFailure::diskFull},
        {EDQUOT, Operation::write, FileFailure::diskFull},
        {EFBIG, Operation::write, FileFailure::diskFull},
        {EIO, Operation::write, FileFailure::writeFault},
        {EIO, Operation::read, FileFailure::diskFailure},
        {EIO, Operation::close, FileFailure::diskFailure},
        {ENXIO, Operation::open, FileFailure::unknownUnit},
        {ENODEV, Operation::open, FileFailure::unknownUnit},
#if defined(ENOMEDIUM) && defined(EMEDIUMTYPE)
        {ENOMEDIUM, Operation::open, FileFailure::driveNotReady},
        {EMEDIUMTYPE, Operation::read, FileFailure::unknownMedium},
#endif
        {ENOMEM, Operation::open, FileFailure::noMemory},
        {EEXIST, Operation::create, FileFailure::accessDenied},
        {ELOOP, Operation::open, FileFailure::diskFailure},
        {EINVAL, Operation::write, FileFailure::diskFailure},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(fileFailureOf(test.error, test.operation), test.expected)
            << "errno " << test.error << " (" << std::strerror(test.error) << "), operation "
            << static_cast<int>(test.operation);
    }
}

TEST(FailureBehindMissingTest, OnlyAGoneFolderIsPathNotFound) {
    struct Case {
        int statError;
        bool folderExists;
        FileFailure expected;
    };
    // A statError of 0 means that the look at the folder succeeded, so folderExists alone decides
    // between missing and pathNotFound. ENOENT and ENOTDIR say that the folder is gone; another
    // error says nothing about the folder and is reported as its own cause.
    const Case cases[] = {
        {0, true, FileFailure::missing},
        {0, false, FileFailure::pathNotFound},
        {ENOENT, false, FileFailure::pathNotFound},
        {ENOTDIR, false, FileFailure::pathNotFound},
        {EIO, false, FileFailure::diskFailure},
        {ENOMEM, false, FileFailure::noMemory},
        {EACCES, false, FileFailure::accessDenied},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(failureBehindMissing(test.statError, test.folderExists, Operation::open),
                  test.expected)
            << std::strerror(test.statError);
    }
}

// Each test runs inside a fresh temporary folder, which it may remove while inside it.
class PosixFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail, since TearDown goes back there even when the folder
        // could not be made.
        savedFolder_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talmerix-fs-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the writable buffer, and
        // pattern holds the real name only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // The process leaves the folder before it is deleted. The saved path is absolute, so the
        // way back works even after a test has removed the folder it stood in.
        std::filesystem::current_path(savedFolder_);
        std::filesystem::remove_all(folder_);
    }

    static void writeFile(const std::string& name, const std::string& content) {
        // Replaces earlier content. The temporary stream is closed at the end of the statement, so
        // the bytes are in the file before the next call looks at it.
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string contentOf(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream content;
        // A file that is absent or empty inserts nothing, and both give an empty string; tests
        // that must tell them apart ask for the file's existence as well.
        content << in.rdbuf();
        return content.str();
    }
    // A FIFO named "fifo" and a listening socket named "socket": the socket's descriptor, or
    // -1 when either could not be made.
    static int makeFifoAndSocket() {
        // The name is relative to the test's folder, which keeps it well within the short sun_path
        // array however long the folder's own path is.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "socket");
        const int server = socket(AF_UNIX, SOCK_STREAM, 0);
        if (mkfifo("fifo", 0600) != 0 ||
            bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(server);
            return -1;
        }
        return server;
    }
    // The descriptor the next open would get: shows whether a failed call left one open.
    static int nextFreeDescriptor() {
        // dup hands out the lowest free number, and closing it at once frees it again, so asking
        // changes nothing. Descriptor 0 must be open, or dup fails and the answer is -1 each time.
        const int probe = dup(0);
        close(probe);
        return probe;
    }

    PosixFileSystem files;

private:
    std::filesystem::path savedFolder_;
    std::filesystem::path folder_;
};

TEST_F(PosixFileSystemTest, TellsMissingFileFromMissingPath) {
    writeFile("plain.txt", "x");
    std::filesystem::create_directory("sub");
    struct Case {
        const char* name;
        FileFailure expected;
    };
    // The kernel answers ENOENT for both sub/absent.txt and nofolder/absent.txt, so the error
    // alone cannot tell them apart and the folder has to be looked at. A plain file used as a
    // folder gives ENOTDIR instead, which is pathNotFound without a further look.
    const Case cases[] = {
        {"absent.txt", FileFailure::missing},
        {"sub/absent.txt", FileFailure::missing},
        {"nofolder/absent.txt", FileFailure::pathNotFound},
        {"plain.txt/absent.txt", FileFailure::pathNotFound},
    };
    for (const Case& test : cases) {
        // Starts at -1, which is no valid descriptor, so the last check of the round shows that
        // neither failed open stored a handle.
        FileHandle handle = -1;
        EXPECT_EQ(files.openForReading(test.name, handle), test.expected) << test.name;
        EXPECT_EQ(files.openForWriting(test.name, handle), test.expected) << test.name;
        EXPECT_EQ(handle, -1) << test.name;
    }
    EXPECT_EQ(files.createFile("nofolder/new.txt", everyoneReads), FileFailure::pathNotFound);
}

TEST_F(PosixFileSystemTest, RemovedCurrentFolderIsPathNotFound) {
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    // Linux lets a process remove the folder it stands in. A look at "." still succeeds
    // afterwards, though no file can be opened or made there, so a stat that works is not enough
    // proof that the folder exists.
    ASSERT_EQ(rmdir("../gone"), 0);

    FileHandle handle = -1;
    EXPECT_EQ(files.openForReading("NODELIST.TMP", handle), FileFailure::pathNotFound);
    EXPECT_EQ(files.openForWriting("TALMERIX.BBS", handle), FileFailure::pathNotFound);
    EXPECT_EQ(files.createFile("TALMERIX.BBS", everyoneReads), FileFailure::pathNotFound);
}

// Makes every stat-like call of this process fail with the error from now on; false when
// the system does not allow the filter.
bool failEveryStat(int error) {
    // Loads the system call number and compares it with three calls in turn. A match skips as many
    // entries as its first offset says: from entry 1 a jump of 3 lands on entry 5, as does 2 from
    // entry 2 and 1 from entry 3. Entry 5 returns the error, whose number fits in the low 16 bits;
    // without a match, entry 4 lets the call through. An added comparison shifts the offsets of
    // those before it.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_stat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_statx, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xFFFF)),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The order counts: without privileges the kernel accepts a filter only after no_new_privs is
    // set. Neither can be taken back, so this may run only in a child that is about to end.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(PosixFileSystemTest, FailingFolderCheckIsReportedAsItsOwnCause) {
    // Must differ from each FileFailure number the child can return, or a refused filter would
    // pass for a result.
    constexpr int filterRefused = 100;
    struct Case {
        int statError;
        FileFailure expected;
    };
    for (const Case& test :
         {Case{EIO, FileFailure::diskFailure}, Case{ENOMEM, FileFailure::noMemory}}) {
        // The file is absent, so both calls first meet ENOENT and then need a stat of the folder,
        // which the filter makes fail. They must report that error, not guess missing or
        // pathNotFound. The child returns the failure as a number when both agree; -1 reaches the
        // parent as 255 and matches neither expectation.
        const int status = runInChild([&] {
            if (!failEveryStat(test.statError)) {
                return filterRefused;
            }
            FileHandle handle = -1;
            const FileFailure reading = files.openForReading("absent.txt", handle);
            const FileFailure removing = files.remove("absent.txt");
            return reading == removing ? static_cast<int>(reading) : -1;
        });
        if (status == filterRefused) {
            GTEST_SKIP() << "no seccomp filter allowed here";
        }
        EXPECT_EQ(status, static_cast<int>(test.expected)) << std::strerror(test.statError);
    }
}

TEST_F(PosixFileSystemTest, RemoveDeletesOneFileAndNothingElse) {
    writeFile("old.tmp", "x");
    writeFile("target.txt", "kept");
    std::filesystem::create_symlink("target.txt", "link.tmp");
    std::filesystem::create_directory("box");
    struct Case {
        const char* name;
        FileFailure expected;
    };
    // The order of the rows matters: old.tmp is removed by the first and is missing by the third.
    // Removing link.tmp must take the link and not what it points to, and a folder is refused even
    // when it is empty.
    const Case cases[] = {
        {"old.tmp", FileFailure::none},
        {"link.tmp", FileFailure::none},
        {"old.tmp", FileFailure::missing},
        {"box/absent.tmp", FileFailure::missing},
        {"nofolder/absent.tmp", FileFailure::pathNotFound},
        {"box", FileFailure::accessDenied},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(files.remove(test.name), test.expected) << test.name;
    }
    EXPECT_FALSE(std::filesystem::exists("old.tmp"));
    // Asks about the link itself; exists would follow it and answer for its target.
    EXPECT_FALSE(std::filesystem::is_symlink("link.tmp"));
    EXPECT_EQ(contentOf("target.txt"), "kept");
    EXPECT_TRUE(std::filesystem::is_directory("box"));
}

TEST_F(PosixFileSystemTest, FolderIsAccessDeniedAndLeavesNoHandleOpen) {
    std::filesystem::create_directory("box");
    // Taken before the first refusal. The kernel lets a folder be opened for reading, so that
    // refusal needs a check of its own, and the descriptor must be closed again on the way out.
    const int freeBefore = nextFreeDescriptor();
    FileHandle handle = -1;
    EXPECT_EQ(files.openForReading("box", handle), FileFailure::accessDenied);
    EXPECT_EQ(files.lastFailureReason(), "Is a directory");
    EXPECT_EQ(files.openForWriting("box", handle), FileFailure::accessDenied);
    EXPECT_EQ(files.lastFailureReason(), "Is a directory");
    EXPECT_EQ(files.createFile("box", everyoneReads), FileFailure::accessDenied);
    // Creating meets the taken name before it matters that a folder holds it, so the reason is the
    // text for EEXIST, not EISDIR.
    EXPECT_EQ(files.lastFailureReason(), "File exists");
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(nextFreeDescriptor(), freeBefore);
}

TEST_F(PosixFileSystemTest, CreateFileMakesAnEmptyFileButNeverReplacesOne) {
    EXPECT_EQ(files.createFile("new.txt", everyoneReads), FileFailure::none);
    EXPECT_TRUE(std::filesystem::is_regular_file("new.txt"));
    EXPECT_EQ(std::filesystem::file_size("new.txt"), 0u);

    // An existing file is refused with the same accessDenied that the mapping table gives for
    // EEXIST on create, and its content must survive the attempt.
    writeFile("old.txt", "keep");
    EXPECT_EQ(files.createFile("old.txt", everyoneReads), FileFailure::accessDenied);
    EXPECT_EQ(contentOf("old.txt"), "keep");
}

// A new file gets no read bit beyond those asked for, its write bits as the umask leaves them;
// status tells the read bits a file has.
TEST_F(PosixFileSystemTest, CreatedFileGetsNoReadBitsBeyondThoseAsked) {
    struct Case {
        ReadPermissions readers;
        mode_t mask;
        mode_t mode;
    };
    // The mask belongs to the whole process, so the old one is kept and put back after the loop.
    const mode_t savedMask = umask(0);
    int index = 0;
    // The expected mode is the read bits asked for plus write for everyone, less the mask: 0444
    // with 0222 gives 0666, and a mask of 022 leaves 0644. With 0400 and no mask it is 0622, so
    // others may write the file but not read it.
    for (const Case& c : {Case{0400, 0, 0622}, Case{0440, 0, 0662}, Case{0444, 022, 0644},
                          Case{0004, 0, 0226}, Case{0444, 0, 0666}}) {
        const std::string name = "new" + std::to_string(index++);
        umask(c.mask);
        ASSERT_EQ(files.createFile(name, c.readers), FileFailure::none) << name;
        struct stat found {};
        ASSERT_EQ(stat(name.c_str(), &found), 0);
        EXPECT_EQ(found.st_mode & 07777, c.mode) << name << std::oct << " " << found.st_mode;
        FileStatus status;
        ASSERT_EQ(files.status(name, status), FileFailure::none);
        EXPECT_EQ(status.readers, c.mode & 0444) << name;
    }
    umask(savedMask);
}

TEST_F(PosixFileSystemTest, OpenForWritingNeitherCreatesNorCuts) {
    FileHandle handle = -1;
    EXPECT_EQ(files.openForWriting("absent.txt", handle), FileFailure::missing);
    EXPECT_FALSE(std::filesystem::exists("absent.txt"));

    writeFile("old.txt", "hello");
    ASSERT_EQ(files.openForWriting("old.txt", handle), FileFailure::none);
    // Two bytes go over the start of a file of five. The result HEllo shows both that the open did
    // not cut the file and that writing begins at offset 0.
    const IoResult result = files.write(handle, "HE", 2);
    EXPECT_EQ(result.failure, FileFailure::none);
    EXPECT_EQ(result.count, 2u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
    EXPECT_EQ(contentOf("old.txt"), "HEllo");
}

TEST_F(PosixFileSystemTest, ReadDeliversTheBytesThenACountOfZero) {
    writeFile("data.txt", "abc\r\n");
    FileHandle handle = -1;
    ASSERT_EQ(files.openForReading("data.txt", handle), FileFailure::none);
    char buffer[16];
    IoResult result = files.read(handle, buffer, sizeof buffer);
    EXPECT_EQ(result.failure, FileFailure::none);
    // The carriage return and line feed arrive as stored, with no translation of line ends.
    EXPECT_EQ(std::string(buffer, result.count), "abc\r\n");
    // A count of 0 without a failure is how the end of the data is told; it is not an error.
    result = files.read(handle, buffer, sizeof buffer);
    EXPECT_EQ(result.failure, FileFailure::none);
    EXPECT_EQ(result.count, 0u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
    EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFD), -1) << "the handle stays open after close";
}

// Another program cuts the file while it is read: the end that comes before the size the file
// had at the open is a failure, never the end of the data. A file that grows is read on.
TEST_F(PosixFileSystemTest, EndBeforeTheSizeAtOpenIsAFailure) {
    writeFile("data.txt", "0123456789");
    FileHandle handle = -1;
    ASSERT_EQ(files.openForReading("data.txt", handle), FileFailure::none);
    char buffer[4];
    // The size at the open is 10. This read takes bytes 0 to 3, the cut leaves 6, and the next
    // read gets the 2 that remain. The read after that finds the end at 6, short of 10, and must
    // fail with a count of 0.
    ASSERT_EQ(files.read(handle, buffer, sizeof buffer).count, 4u);
    ASSERT_EQ(::truncate("data.txt", 6), 0);
    EXPECT_EQ(files.read(handle, buffer, sizeof buffer).count, 2u);
    const IoResult cut = files.read(handle, buffer, sizeof buffer);
    EXPECT_EQ(cut.failure, FileFailure::endBeforeSize);
    EXPECT_EQ(cut.count, 0u);
    EXPECT_EQ(files.close(handle), FileFailure::none);

    writeFile("grows.txt", "abc");
    ASSERT_EQ(files.openForReading("grows.txt", handle), FileFailure::none);
    // The size at the open was 3, and the file now has 6 bytes. The read returns all 6 rather than
    // stopping at the old size, and the end at 6 is an ordinary one because it does not come
    // before 3.
    std::ofstream("grows.txt", std::ios::app) << "def";
    char whole[16];
    EXPECT_EQ(files.read(handle, whole, sizeof whole).count, 6u);
    const IoResult end = files.read(handle, whole, sizeof whole);
    EXPECT_EQ(end.failure, FileFailure::none);
    EXPECT_EQ(end.count, 0u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
}

// What no reader ever empties is refused at once, with a reader or without one; a device
// is opened for writing as a file is, and written with waits.
TEST_F(PosixFileSystemTest, OpenForWritingRefusesFifoAndSocketWithoutWaiting) {
    const int server = makeFifoAndSocket();
    ASSERT_GE(server, 0);
    FileHandle handle = -1;
    // Without a reader, a non-blocking open for writing fails with ENXIO, which the mapping table
    // calls unknownUnit. The FIFO must be reported as accessDenied instead.
    EXPECT_EQ(files.openForWriting("fifo", handle), FileFailure::accessDenied);
    // Opened without blocking, since a plain open would wait for a writer. With this reader
    // present the kernel would let the FIFO be opened for writing, so the next refusal has to rest
    // on the kind of file.
    const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int firstFree = nextFreeDescriptor();
    EXPECT_EQ(files.openForWriting("fifo", handle), FileFailure::accessDenied);
    EXPECT_EQ(files.openForWriting("socket", handle), FileFailure::accessDenied);
    EXPECT_EQ(files.lastFailureReason(), "") << "the refusal is this layer's, not a missing device";
    EXPECT_EQ(nextFreeDescriptor(), firstFree) << "a refused open left a descriptor open";
    close(reader);
    close(server);

    ASSERT_EQ(files.openForWriting("/dev/null", handle), FileFailure::none);
    // The flag must be off once the file is open: on a slow device a write would otherwise fail
    // with EAGAIN, which the table turns into a sharing violation.
    EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(files.write(handle, "listing", 7).count, 7u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
}

// Only a regular file is opened for reading, and the open never waits: a FIFO without a
// writer, renamed over the staging file, would otherwise hold the run for ever. A socket is
// refused as the others are, not taken for a missing device.
TEST_F(PosixFileSystemTest, OpenForReadingTakesOnlyARegularFileAndNeverWaits) {
    const int server = makeFifoAndSocket();
    ASSERT_GE(server, 0);
    const int outcome = runInChild([this] {
        // If an open does wait, the alarm ends the child after 10 seconds and the outcome becomes
        // a signal number on top of 1000, not 4. Without it the whole test run would hang.
        alarm(10);
        const int firstFree = nextFreeDescriptor();
        int refused = 0;
        for (const char* name : {"fifo", "socket", "/dev/null", "/dev/zero"}) {
            FileHandle handle = -1;
            // Counts a name only when it is refused as accessDenied and no system error text is
            // kept, so one wrong answer gives less than 4. A descriptor left open turns the whole
            // outcome into -1.
            refused += files.openForReading(name, handle) == FileFailure::accessDenied &&
                               files.lastFailureReason().empty()
                           ? 1
                           : 0;
        }
        return nextFreeDescriptor() == firstFree ? refused : -1;
    });
    close(server);
    EXPECT_EQ(outcome, 4) << "4 refusals without a reason, no descriptor left, no wait";
}

// A file claimed before it exists: the ending signal removes a regular file of the account's
// by that name, never a link or a folder that stands there.
TEST_F(PosixFileSystemTest, SignalEndRemovesOnlyTheAccountsRegularFileClaimedBeforeItExists) {
    writeFile("target", "kept");
    struct Case {
        const char* made;
        bool removed;
    };
    for (const Case& c : {Case{"file", true}, Case{"link", false}, Case{"folder", false}}) {
        const std::string kind = c.made;
        const int outcome = runInChild([this, &kind] {
            // The claim comes before the file exists, so what stands under the name can be judged
            // only when the signal arrives. It is made in the child and leaves the test process
            // without one.
            files.removeOwnFileAtSignalEnd("COPY.TMP");
            if (kind == "file") {
                writeFile("COPY.TMP", "copy");
            } else if (kind == "link" ? symlink("target", "COPY.TMP") != 0
                                      : mkdir("COPY.TMP", 0700) != 0) {
                return 1;
            }
            // The child has to die of SIGTERM itself after the removal; reaching the return means
            // that the signal was swallowed, and the outcome would be 0.
            raise(SIGTERM);
            return 0;
        });
        EXPECT_EQ(outcome, killedBySignal + SIGTERM) << kind;
        // symlink_status looks at the name without following a link, and the error code keeps a
        // failed look from throwing.
        std::error_code failed;
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status("COPY.TMP", failed)),
                  !c.removed)
            << kind;
        // Clears what the link and folder cases leave behind; the next case could not make its
        // entry while the name is taken. For a link this deletes the link alone, so target stays
        // for the last check.
        std::filesystem::remove_all("COPY.TMP");
    }
    EXPECT_EQ(contentOf("target"), "kept");
}

TEST_F(PosixFileSystemTest, StatusTellsRegularFilesTheirSizeAndLinks) {
    writeFile("data.txt", "abcde");
    std::filesystem::create_symlink("data.txt", "link");
    std::filesystem::create_symlink("absent", "dangling");
    std::filesystem::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case {
        const char* name;
        FileFailure failure;
        bool symbolicLink;
        bool regularFile;
        std::uint64_t size;
    };
    // The size is that of the file behind a link, 5 here, and stays 0 for whatever is not a
    // regular file, although the system reports a size for folders too. A dangling link is missing
    // but still flagged as a link, so status fills in that field even when it fails.
    for (const Case& c : {Case{"data.txt", FileFailure::none, false, true, 5},
                          Case{"link", FileFailure::none, true, true, 5},
                          Case{"dangling", FileFailure::missing, true, false, 0},
                          Case{"folder", FileFailure::none, false, false, 0},
                          Case{"fifo", FileFailure::none, false, false, 0},
                          Case{"/dev/null", FileFailure::none, false, false, 0},
                          Case{"absent", FileFailure::missing, false, false, 0},
                          Case{"absent/data.txt", FileFailure::pathNotFound, false, false, 0}}) {
        FileStatus status;
        EXPECT_EQ(files.status(c.name, status), c.failure) << c.name;
        EXPECT_EQ(status.symbolicLink, c.symbolicLink) << c.name;
        EXPECT_EQ(status.regularFile, c.regularFile) << c.name;
        EXPECT_EQ(status.size, c.size) << c.name;
    }
}

// What the reader opens is the staging file itself: a link there is no file.
TEST_F(PosixFileSystemTest, OpenForReadingNeverFollowsALink) {
    writeFile("data.txt", "abcde");
    std::filesystem::create_symlink("data.txt", "link");
    std::filesystem::create_symlink("absent", "dangling");
    for (const char* name : {"link", "dangling"}) {
        FileHandle handle = -1;
        const int expectedFree = nextFreeDescriptor();
        // Both links give missing, so a good target makes no difference, and the check after it
        // shows that no descriptor was opened on the target.
        EXPECT_EQ(files.openForReading(name, handle), FileFailure::missing) << name;
        EXPECT_EQ(nextFreeDescriptor(), expectedFree) << name;
    }
}

// The running account's links are written through, one after another and into other
// folders; a link of another account anywhere on the way is refused before the file opens,
// and status does not look through it either.
TEST_F(PosixFileSystemTest, OpenForWritingAndStatusFollowOnlyTheRunningAccountsLinks) {
    std::filesystem::create_directory("sub");
    writeFile("sub/data.txt", "abcde");
    const std::string absolute = std::filesystem::absolute("sub/data.txt").string();
    std::filesystem::create_symlink("sub/data.txt", "relative");
    std::filesystem::create_symlink(absolute, "absolute");
    std::filesystem::create_symlink("relative", "chain");
    std::filesystem::create_symlink("../relative", "sub/up");
    // A relative target counts from the folder that holds the link, not from the current one. This
    // name leads to sub/up, whose ../relative means relative in the test's folder, and from there
    // to sub/data.txt. Resolved from the current folder, ../relative would point outside it.
    std::filesystem::create_symlink("sub/up", "through-folder");
    for (const char* name : {"relative", "absolute", "chain", "through-folder"}) {
        FileHandle handle = -1;
        ASSERT_EQ(files.openForWriting(name, handle), FileFailure::none) << name;
        EXPECT_EQ(files.write(handle, "X", 1).failure, FileFailure::none) << name;
        files.close(handle);
        EXPECT_EQ(contentOf("sub/data.txt"), "Xbcde") << name;
        // Puts the content back, so that the X seen in the next round comes from that round's own
        // write.
        writeFile("sub/data.txt", "abcde");
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another account";
    }
    constexpr uid_t anotherAccount = 54321;
    std::filesystem::create_symlink("sub/data.txt", "foreign");
    // The first link on this way belongs to the running account and only the second is foreign, so
    // checking the owner of the first link alone would let it through.
    std::filesystem::create_symlink("foreign", "own-to-foreign");
    // lchown changes the owner of the link itself; chown would follow it and give away
    // sub/data.txt.
    ASSERT_EQ(lchown("foreign", anotherAccount, anotherAccount), 0);
    for (const char* name : {"foreign", "own-to-foreign"}) {
        FileHandle handle = -1;
        const int expectedFree = nextFreeDescriptor();
        EXPECT_EQ(files.openForWriting(name, handle), FileFailure::foreignLink) << name;
        FileStatus status;
        EXPECT_EQ(files.status(name, status), FileFailure::foreignLink) << name;
        EXPECT_EQ(nextFreeDescriptor(), expectedFree) << name;
    }
    EXPECT_EQ(contentOf("sub/data.txt"), "abcde");
}

TEST_F(PosixFileSystemTest, WriteToAFullDeviceIsDiskFull) {
    FileHandle handle = -1;
    if (files.openForWriting("/dev/full", handle) != FileFailure::none) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    // /dev/full opens normally and answers each write with ENOSPC, so the failure shows up in the
    // write, with nothing counted as written.
    const IoResult result = files.write(handle, "data", 4);
    EXPECT_EQ(result.failure, FileFailure::diskFull);
    EXPECT_EQ(result.count, 0u);
    EXPECT_EQ(files.lastFailureReason(), "No space left on device");
    EXPECT_EQ(files.close(handle), FileFailure::none);
    EXPECT_EQ(files.lastFailureReason(), "") << "a call that succeeds keeps no earlier reason";
}

TEST_F(PosixFileSystemTest, FileSizeLimitGivesAShortWriteNotASignal) {
    constexpr rlim_t limit = 10;
    const int status = runInChild([this] {
        // Comes before the write that passes the limit, since SIGXFSZ ends a process by default
        // and the child would never see the error. The numbers 2, 3 and 4 tell which step went
        // wrong.
        ignoreFileSizeSignal();
        const rlimit sizeLimit{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &sizeLimit) != 0 ||
            files.createFile("big.txt", everyoneReads) != FileFailure::none) {
            return 2;
        }
        FileHandle handle = -1;
        if (files.openForWriting("big.txt", handle) != FileFailure::none) {
            return 3;
        }
        const std::string data(25, 'x');
        const IoResult result = files.write(handle, data.data(), data.size());
        // Of the 25 bytes, 10 fit under the limit. The caller must learn both facts from one
        // result: a count of 10 and the diskFull that stands for EFBIG.
        return result.failure == FileFailure::diskFull && result.count == limit ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "1000 and above: ended by that signal";
    EXPECT_EQ(std::filesystem::file_size("big.txt"), limit);
}

TEST_F(PosixFileSystemTest, TruncateCutsARegularFileAndLeavesOtherFiles) {
    writeFile("old.txt", "hello");
    FileHandle handle = -1;
    ASSERT_EQ(files.openForWriting("old.txt", handle), FileFailure::none);
    EXPECT_EQ(files.truncate(handle), FileFailure::none);
    files.close(handle);
    EXPECT_EQ(std::filesystem::file_size("old.txt"), 0u);

    // A device or a pipe has no length to cut and ftruncate answers EINVAL. That counts as
    // success, so a caller can cut whatever it has opened for writing without asking first what it
    // is.
    ASSERT_EQ(files.openForWriting("/dev/null", handle), FileFailure::none);
    EXPECT_EQ(files.truncate(handle), FileFailure::none);
    files.close(handle);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The pipe was not opened through files, so the call has to work from the descriptor alone.
    EXPECT_EQ(files.truncate(pipeEnds[1]), FileFailure::none);
    files.close(pipeEnds[0]);
    files.close(pipeEnds[1]);
}

// ftruncate refuses a descriptor open for reading only with EINVAL, the answer it also gives
// for what has no length: on a regular file that is a refused write, not a device.
TEST_F(PosixFileSystemTest, RegularFileThatCannotBeCutIsAFailure) {
    writeFile("old.txt", "hello");
    FileHandle handle = -1;
    ASSERT_EQ(files.openForReading("old.txt", handle), FileFailure::none);
    EXPECT_EQ(files.truncate(handle), FileFailure::accessDenied);
    files.close(handle);
    EXPECT_EQ(contentOf("old.txt"), "hello");
}

// Opens with every descriptor taken. The sanitizers' check of the dynamic type needs free
// descriptors of its own, so it is left out here.
__attribute__((no_sanitize("vptr"))) bool everyOpenFindsNoFreeHandle(PosixFileSystem& files) {
    FileHandle handle = -1;
    // Each result is stored before they are combined, so all three calls are made even when the
    // first gives the wrong answer.
    const bool reading = files.openForReading("data.txt", handle) == FileFailure::noFreeHandle;
    const bool writing = files.openForWriting("data.txt", handle) == FileFailure::noFreeHandle;
    const bool creating = files.createFile("new.txt", everyoneReads) == FileFailure::noFreeHandle;
    return reading && writing && creating;
}

TEST_F(PosixFileSystemTest, DescriptorLimitIsNoFreeHandle) {
    writeFile("data.txt", "abc");
    const int status = runInChild([this] {
        // The limit is one more than the highest number allowed. With 0 to 2 in use the lowest
        // free number is 3, and a limit of 3 forbids it, so the next open fails with EMFILE. The
        // file is written beforehand, because that too needs a descriptor.
        const auto limit = static_cast<rlim_t>(nextFreeDescriptor());
        const rlimit handleLimit{limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &handleLimit) != 0) {
            return 2;
        }
        return everyOpenFindsNoFreeHandle(files) ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace talmerix

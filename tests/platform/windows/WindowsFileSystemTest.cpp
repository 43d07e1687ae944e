/*
 * Tests file access on Windows: the mapping of system error codes to FileFailure, the loop that
 * carries a write through several calls, and the opens, reads, writes, cuts, removals and status
 * queries built on them. The mapping and the write loop run on tables and scripted results,
 * without a disk. The fixture tests use real names relative to a temporary folder, take a handle
 * from an open, work on it and close it. Raw CreateFileW handles play the other program that
 * shares or withholds a file.
 */
#include "platform/windows/WindowsFileSystem.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

TEST(FileFailureOfTest, MapsSystemErrorCodesForEachOperation) {
    struct Case {
        DWORD error;
        Operation operation;
        FileFailure expected;
    };
    // The operation decides where one code has two meanings: ERROR_DISK_FULL is directoryFull at a
    // create but diskFull at a write. An existing file at a create counts as accessDenied. Codes
    // with no closer match, such as ERROR_INVALID_NAME, end up as diskFailure.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, Operation::open, FileFailure::missing},
        {ERROR_PATH_NOT_FOUND, Operation::open, FileFailure::pathNotFound},
        {ERROR_ACCESS_DENIED, Operation::open, FileFailure::accessDenied},
        {ERROR_FILE_EXISTS, Operation::create, FileFailure::accessDenied},
        {ERROR_SHARING_VIOLATION, Operation::open, FileFailure::sharingViolation},
        {ERROR_LOCK_VIOLATION, Operation::read, FileFailure::sharingViolation},
        {ERROR_WRITE_PROTECT, Operation::create, FileFailure::writeProtected},
        {ERROR_TOO_MANY_OPEN_FILES, Operation::open, FileFailure::noFreeHandle},
        {ERROR_DISK_FULL, Operation::create, FileFailure::directoryFull},
        {ERROR_DISK_FULL, Operation::write, FileFailure::diskFull},
        {ERROR_HANDLE_DISK_FULL, Operation::write, FileFailure::diskFull},
        {ERROR_NOT_READY, Operation::open, FileFailure::driveNotReady},
        {ERROR_BAD_UNIT, Operation::open, FileFailure::unknownUnit},
        {ERROR_WRITE_FAULT, Operation::write, FileFailure::writeFault},
        {ERROR_UNRECOGNIZED_MEDIA, Operation::read, FileFailure::unknownMedium},
        {ERROR_READ_FAULT, Operation::read, FileFailure::diskFailure},
        {ERROR_CRC, Operation::read, FileFailure::diskFailure},
        {ERROR_SECTOR_NOT_FOUND, Operation::write, FileFailure::diskFailure},
        {ERROR_GEN_FAILURE, Operation::close, FileFailure::diskFailure},
        {ERROR_NOT_ENOUGH_MEMORY, Operation::open, FileFailure::noMemory},
        {ERROR_OUTOFMEMORY, Operation::create, FileFailure::noMemory},
        {ERROR_INVALID_HANDLE, Operation::write, FileFailure::diskFailure},
        {ERROR_INVALID_NAME, Operation::open, FileFailure::diskFailure},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(fileFailureOf(test.error, test.operation), test.expected)
            << "error " << test.error << ", operation " << static_cast<int>(test.operation);
    }
}

// Writes through a scripted series of WriteFile results; a call past the script takes all.
struct ScriptedWrites {
    std::vector<WriteStep> steps;
    // The size asked for at each call, which shows how many bytes the loop still held to be
    // unwritten.
    std::vector<std::uint32_t> offered;

    WriteStep operator()(const char*, std::uint32_t size) {
        // Recorded before the script is consulted, so offered.size() is the number of the current
        // call, counted from one.
        offered.push_back(size);
        // With one scripted step, the first call has size 1 and gets steps[0]; the second has 2 >
        // 1 and takes the full size offered. An empty script therefore succeeds at the first call.
        if (offered.size() > steps.size()) {
            return WriteStep{true, size, 0};
        }
        return steps[offered.size() - 1];
    }
};

TEST(WriteThroughTest, ShortAndRefusedWritesTheSystemCannotBeMadeToGive) {
    struct Case {
        const char* name;
        std::vector<WriteStep> steps;
        IoResult expected;
        std::vector<std::uint32_t> offered;
        std::uint32_t error;  // what names the reason of the short write
    };
    // A step {true, 4, 0} takes 4 of the 10 bytes, so the next call is offered 6 and the count
    // ends at 10. A call that succeeds but takes nothing ends the loop as diskFull, with
    // ERROR_DISK_FULL filled in, since repeating it might never end. Bytes taken by a failing call
    // count as well: {false, 6, ERROR_DISK_FULL} gives a count of 6.
    const Case cases[] = {
        {"all at once", {}, {FileFailure::none, 10}, {10}, 0},
        {"in two pieces", {{true, 4, 0}}, {FileFailure::none, 10}, {10, 6}, 0},
        {"nothing taken is a full disk",
         {{true, 3, 0}, {true, 0, 0}},
         {FileFailure::diskFull, 3},
         {10, 7},
         ERROR_DISK_FULL},
        {"full disk after some bytes",
         {{false, 6, ERROR_DISK_FULL}},
         {FileFailure::diskFull, 6},
         {10},
         ERROR_DISK_FULL},
        {"full disk of a handle",
         {{false, 0, ERROR_HANDLE_DISK_FULL}},
         {FileFailure::diskFull, 0},
         {10},
         ERROR_HANDLE_DISK_FULL},
        {"refused",
         {{false, 0, ERROR_ACCESS_DENIED}},
         {FileFailure::accessDenied, 0},
         {10},
         ERROR_ACCESS_DENIED},
        {"locked region",
         {{true, 2, 0}, {false, 0, ERROR_LOCK_VIOLATION}},
         {FileFailure::sharingViolation, 2},
         {10, 8},
         ERROR_LOCK_VIOLATION},
        {"device fault",
         {{false, 0, ERROR_WRITE_FAULT}},
         {FileFailure::writeFault, 0},
         {10},
         ERROR_WRITE_FAULT},
    };
    const char data[10] = {};
    for (const Case& test : cases) {
        ScriptedWrites writes{test.steps, {}};
        // A value that no case expects, so an error left unset is noticed; a complete write has to
        // set it to 0.
        std::uint32_t error = 12345;
        // std::ref keeps the recorded sizes in this object even if the callee copies its argument;
        // the check of writes.offered depends on that.
        const IoResult result = writeThrough(std::ref(writes), data, sizeof data, &error);
        EXPECT_EQ(result.failure, test.expected.failure) << test.name;
        EXPECT_EQ(result.count, test.expected.count) << test.name;
        EXPECT_EQ(writes.offered, test.offered) << test.name;
        EXPECT_EQ(error, test.error) << test.name;
    }
}

// Each test runs with a fresh temporary folder as the current folder.
class WindowsFileSystemTest : public ::testing::Test {
protected:
    // A handle of another user of the file, sharing as given.
    static HANDLE holdOpen(const wchar_t* name, DWORD sharing) {
        // Asks for write access as well as reading, which the read-only probe and the cutting of a
        // file rely on. A missing file gives INVALID_HANDLE_VALUE and is not created. The caller
        // closes the handle.
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Must stay declared before inFolder_, which is built from its path. Destruction runs in
    // reverse, so inFolder_ goes first; Windows does not remove a folder while it is the current
    // folder of a process.
    TempFolder folder_{"talmerix-winfs"};
    WindowsFileSystem files;
    CurrentFolder inFolder_{folder_.path()};
};

TEST_F(WindowsFileSystemTest, OpensRefuseAsTheErrorTablesNeed) {
    folder_.writeFile("plain.txt", "x");
    std::filesystem::create_directory(folder_ / "sub");
    struct Case {
        const char* name;
        FileFailure forReading;
        FileFailure forWriting;
    };
    // A file absent from an existing folder is missing, while a folder absent on the way is
    // pathNotFound. The write column for absent.txt shows that openForWriting does not create a
    // file. NUL can be written but is refused for reading.
    const Case cases[] = {
        {"absent.txt", FileFailure::missing, FileFailure::missing},
        {"sub\\absent.txt", FileFailure::missing, FileFailure::missing},
        {"nofolder\\absent.txt", FileFailure::pathNotFound, FileFailure::pathNotFound},
        {"sub", FileFailure::accessDenied, FileFailure::accessDenied},
        {"NUL", FileFailure::accessDenied, FileFailure::none},
        {"plain.txt", FileFailure::none, FileFailure::none},
    };
    for (const Case& test : cases) {
        FileHandle handle = 0;
        EXPECT_EQ(files.openForReading(test.name, handle), test.forReading) << test.name;
        // The reading handle has to be closed before the open for writing, which does not put up
        // with another open handle and would give sharingViolation.
        if (test.forReading == FileFailure::none) {
            EXPECT_EQ(files.close(handle), FileFailure::none);
        }
        EXPECT_EQ(files.openForWriting(test.name, handle), test.forWriting) << test.name;
        if (test.forWriting == FileFailure::none) {
            EXPECT_EQ(files.close(handle), FileFailure::none);
        }
    }
}

TEST_F(WindowsFileSystemTest, ReadOnlyFileOpensForReadingOnly) {
    folder_.writeFile("readonly.txt", "x");
    ASSERT_NE(SetFileAttributesW(L"readonly.txt", FILE_ATTRIBUTE_READONLY), 0);
    // Tries whether the attribute binds this account at all. If the open for writing succeeds, the
    // refusals expected further down cannot be shown, and the test is skipped.
    const HANDLE probe = holdOpen(L"readonly.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (probe != INVALID_HANDLE_VALUE) {
        // Wine keeps the attribute as Unix permissions, which do not bind the superuser.
        CloseHandle(probe);
        SetFileAttributesW(L"readonly.txt", FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this system lets the file be written";
    }
    FileHandle handle = 0;
    EXPECT_EQ(files.openForWriting("readonly.txt", handle), FileFailure::accessDenied);
    ASSERT_EQ(files.openForReading("readonly.txt", handle), FileFailure::none);
    EXPECT_EQ(files.close(handle), FileFailure::none);
    EXPECT_EQ(files.remove("readonly.txt"), FileFailure::accessDenied);
    // Windows refuses to delete a file that carries the read-only attribute, so it is taken off
    // before the fixture goes away.
    SetFileAttributesW(L"readonly.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileSystemTest, FileHeldWithoutSharingIsASharingViolation) {
    folder_.writeFile("held.txt", "x");
    // A sharing mode of 0 lets no other handle read, write or delete the file until this one is
    // closed.
    const HANDLE exclusive = holdOpen(L"held.txt", 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    FileHandle handle = 0;
    EXPECT_EQ(files.openForReading("held.txt", handle), FileFailure::sharingViolation);
    EXPECT_EQ(files.openForWriting("held.txt", handle), FileFailure::sharingViolation);
    CloseHandle(exclusive);

    // Another user sharing reading and writing does not stand in the way of reading; the
    // listing is written only when nobody else has it open.
    const HANDLE shared = holdOpen(L"held.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    ASSERT_EQ(files.openForReading("held.txt", handle), FileFailure::none);
    EXPECT_EQ(files.close(handle), FileFailure::none);
    // Sharing is checked in both directions: this holder permits writing by others, but the open
    // for writing does not permit the holder.
    EXPECT_EQ(files.openForWriting("held.txt", handle), FileFailure::sharingViolation);
    CloseHandle(shared);
}

// While the listing is written nobody else can open it, not even to read it sharing
// everything, so no copy of a half listing can be taken.
TEST_F(WindowsFileSystemTest, FileOpenForWritingIsKeptFromOthers) {
    folder_.writeFile("listing.txt", "x");
    FileHandle handle = 0;
    ASSERT_EQ(files.openForWriting("listing.txt", handle), FileFailure::none);
    const HANDLE reader = CreateFileW(L"listing.txt", GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Fetched straight after the open, because a later system call, even one made by an assertion,
    // could overwrite the last error.
    const DWORD error = GetLastError();
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The expectations above let the test go on after a failure, so a handle that was opened after
    // all still has to be closed.
    if (reader != INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
    }
    EXPECT_EQ(files.close(handle), FileFailure::none);
}

TEST_F(WindowsFileSystemTest, CreatesOnlyANewFile) {
    EXPECT_EQ(files.createFile("new.txt", everyoneReads), FileFailure::none);
    EXPECT_TRUE(folder_.exists("new.txt"));
    EXPECT_EQ(folder_.readFile("new.txt"), "");
    // A name already in use is refused as accessDenied, whether a file or a folder holds it, and
    // has no failure value of its own.
    EXPECT_EQ(files.createFile("new.txt", everyoneReads), FileFailure::accessDenied);
    std::filesystem::create_directory(folder_ / "sub");
    EXPECT_EQ(files.createFile("sub", everyoneReads), FileFailure::accessDenied);
    EXPECT_EQ(files.createFile("nofolder\\new.txt", everyoneReads), FileFailure::pathNotFound);
}

TEST_F(WindowsFileSystemTest, RemovesOnlyAFile) {
    folder_.writeFile("NODELIST.TMP", "x");
    std::filesystem::create_directory(folder_ / "sub");
    struct Case {
        const char* name;
        FileFailure expected;
    };
    // The rows depend on their order: the first removes NODELIST.TMP, so the second finds the same
    // name missing.
    const Case cases[] = {
        {"NODELIST.TMP", FileFailure::none},
        {"NODELIST.TMP", FileFailure::missing},
        {"nofolder\\NODELIST.TMP", FileFailure::pathNotFound},
        {"sub", FileFailure::accessDenied},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(files.remove(test.name), test.expected) << test.name;
    }
    EXPECT_FALSE(folder_.exists("NODELIST.TMP"));
    EXPECT_TRUE(folder_.exists("sub"));
}

TEST_F(WindowsFileSystemTest, WritesCutsAndReadsBackBytesUnchanged) {
    const std::string longer = "an old and longer content\r\n";
    folder_.writeFile("file.bin", longer);
    FileHandle handle = 0;
    ASSERT_EQ(files.openForWriting("file.bin", handle), FileFailure::none);
    // The open for writing keeps the old content, so the cut is a step of its own. Without it the
    // 11 new bytes would be followed by the last 16 of the old 27.
    EXPECT_EQ(files.truncate(handle), FileFailure::none);
    // The length is passed because the text holds a zero byte, where a plain C string would end.
    // The line break and the 0x1A byte would show a text-mode conversion, which must not happen.
    const std::string bytes("new\r\n\x1a\xcd\0end", 11);
    const IoResult written = files.write(handle, bytes.data(), bytes.size());
    EXPECT_EQ(written.failure, FileFailure::none);
    EXPECT_EQ(written.count, bytes.size());
    EXPECT_EQ(files.close(handle), FileFailure::none);
    EXPECT_EQ(folder_.readFile("file.bin"), bytes);

    ASSERT_EQ(files.openForReading("file.bin", handle), FileFailure::none);
    std::string back(64, '\0');
    const IoResult first = files.read(handle, back.data(), 4);
    EXPECT_EQ(first.count, 4u);
    // Goes on at position 4 and asks for 60 bytes though 7 are left; the short count is the normal
    // result, not a failure.
    const IoResult rest = files.read(handle, back.data() + 4, back.size() - 4);
    EXPECT_EQ(rest.count, bytes.size() - 4);
    EXPECT_EQ(back.substr(0, bytes.size()), bytes);
    // The end of the data shows as a count of 0 without a failure, so a reader has to look at the
    // count to stop.
    const IoResult atEnd = files.read(handle, back.data(), back.size());
    EXPECT_EQ(atEnd.failure, FileFailure::none);
    EXPECT_EQ(atEnd.count, 0u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
}

// Another program cuts the file while it is read: the end before the size at the open is a
// failure, never the end of the data.
TEST_F(WindowsFileSystemTest, EndBeforeTheSizeAtOpenIsAFailure) {
    folder_.writeFile("file.bin", "0123456789");
    FileHandle handle = 0;
    ASSERT_EQ(files.openForReading("file.bin", handle), FileFailure::none);
    char buffer[4];
    ASSERT_EQ(files.read(handle, buffer, sizeof buffer).count, 4u);
    // The first handle is still open for reading, so this one has to share reading. That it opens
    // at all shows that openForReading lets others write.
    const HANDLE cutter = holdOpen(L"file.bin", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(cutter, INVALID_HANDLE_VALUE);
    // A fresh handle stands at position 0, so this empties the file. The reader is at 4 of the 10
    // bytes seen at the open; its next read gets nothing with 6 still due, which is endBeforeSize
    // and not a plain end.
    ASSERT_NE(SetEndOfFile(cutter), 0);
    CloseHandle(cutter);
    const IoResult cut = files.read(handle, buffer, sizeof buffer);
    EXPECT_EQ(cut.failure, FileFailure::endBeforeSize);
    EXPECT_EQ(cut.count, 0u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
}

TEST_F(WindowsFileSystemTest, StatusTellsRegularFilesAndTheirSize) {
    folder_.writeFile("file.bin", "abcde");
    std::filesystem::create_directory(folder_ / "folder");
    FileStatus status;
    ASSERT_EQ(files.status("file.bin", status), FileFailure::none);
    EXPECT_TRUE(status.regularFile);
    EXPECT_EQ(status.size, 5u);
    // Cleared so that regularFile, left true by the query before, cannot carry over into the
    // folder's result.
    status = FileStatus{};
    ASSERT_EQ(files.status("folder", status), FileFailure::none);
    EXPECT_FALSE(status.regularFile);
    EXPECT_EQ(files.status("absent.bin", status), FileFailure::missing);
}

TEST_F(WindowsFileSystemTest, ADeviceIsLeftUncut) {
    FileHandle handle = 0;
    ASSERT_EQ(files.openForWriting("NUL", handle), FileFailure::none);
    // A device has no content to cut, yet truncate reports no failure, so a caller can cut and
    // write NUL in the same steps as a file.
    EXPECT_EQ(files.truncate(handle), FileFailure::none);
    EXPECT_EQ(files.write(handle, "abc", 3).count, 3u);
    EXPECT_EQ(files.close(handle), FileFailure::none);
}

// The owners a reparse point as listing may have: only the running account and the
// system's own accounts lead the listing anywhere.
TEST(TrustedReparseOwnerTest, TrustsTheRunningAccountAndTheSystemOnly) {
    HANDLE token = nullptr;
    ASSERT_NE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token), 0);
    DWORD size = 0;
    // Called without a buffer just to learn the size needed, which varies with the length of the
    // account's SID; its failure is expected and not checked.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // Holds the TOKEN_USER and also the SID that it points to, so the buffer has to live as long
    // as User.Sid is used. The token may be closed earlier, as the data is a copy.
    std::vector<unsigned char> user(size);
    ASSERT_NE(GetTokenInformation(token, TokenUser, user.data(), size, &size), 0);
    CloseHandle(token);
    EXPECT_TRUE(trustedReparseOwner(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));

    struct Case {
        const wchar_t* sid;
        bool trusted;
    };
    for (const Case& c : {Case{L"S-1-5-18", true}, Case{L"S-1-5-32-544", true},
                          Case{L"S-1-5-21-1111-2222-3333-1001", false}, Case{L"S-1-1-0", false},
                          Case{L"S-1-5-11", false}}) {
        PSID sid = nullptr;
        // Turns the text form into a binary SID without looking up an account, so the accounts
        // need not exist on this machine.
        ASSERT_NE(ConvertStringSidToSidW(c.sid, &sid), 0);
        EXPECT_EQ(trustedReparseOwner(sid), c.trusted);
        // The conversion allocates the SID and leaves it to the caller to free with LocalFree. A
        // failed expectation above does not leave the loop, so this is still reached.
        LocalFree(sid);
    }
}

// A symbolic link of the running account's own is written through, and its status is that of
// the file it leads to. Making one needs a right that not every account has, and wine reports
// a link made but makes none (and shows a link of the host's file system as a plain file of
// one owner); the refusal of another account's link, for the listing as for the nodelist,
// cannot be shown here at all, as no test account can own one.
TEST_F(WindowsFileSystemTest, OwnSymbolicLinkIsWrittenThrough) {
    folder_.writeFile("target.txt", "abcde");
    constexpr DWORD unprivilegedCreate = 0x2;
    const bool made = CreateSymbolicLinkW(L"link.txt", L"target.txt", unprivilegedCreate) != 0;
    const DWORD attributes = GetFileAttributesW(L"link.txt");
    // The call's own success is not enough, so the name must also show the reparse point
    // attribute; GetFileAttributesW reports on the link, not on its target.
    // INVALID_FILE_ATTRIBUTES needs its own test because it has every bit set and would pass the
    // bit test.
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic link can be made here";
    }
    FileStatus status;
    ASSERT_EQ(files.status("link.txt", status), FileFailure::none);
    EXPECT_TRUE(status.symbolicLink);
    EXPECT_TRUE(status.regularFile);
    EXPECT_EQ(status.size, 5u);
    FileHandle handle = 0;
    ASSERT_EQ(files.openForWriting("link.txt", handle), FileFailure::none);
    EXPECT_EQ(files.write(handle, "X", 1).failure, FileFailure::none);
    EXPECT_EQ(files.close(handle), FileFailure::none);
    // Nothing was cut after the open, so the single byte replaces the a at the start and the other
    // four stay.
    EXPECT_EQ(folder_.readFile("target.txt"), "Xbcde");
}

}  // namespace
}  // namespace talmerix

/*
 * Checks that standard output sent to a file, a device or a pipe is recognised as redirected, and
 * that bytes written to a file arrive unchanged. StandardOutputAs swaps the process's handle for
 * the length of a scope, and WindowsStandardStreams is created inside that scope, after the swap.
 */
#include "platform/windows/WindowsStandardStreams.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fakes/TempFolder.h"
#include "platform/windows/WideText.h"

namespace talmerix {
namespace {

// Puts another handle in place of standard output for its lifetime.
class StandardOutputAs {
public:
    // The old handle is fetched in the initializer, before the body replaces it. The new one stays
    // the caller's to close.
    explicit StandardOutputAs(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~StandardOutputAs() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
    StandardOutputAs(const StandardOutputAs&) = delete;
    StandardOutputAs& operator=(const StandardOutputAs&) = delete;

private:
    HANDLE saved_;
};

HANDLE openForWriting(const std::wstring& name) {
    // OPEN_ALWAYS creates the file if it's absent and also opens NUL, so one helper serves both.
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsStandardStreamsTest, FileDeviceAndPipeCountAsRedirected) {
    TempFolder folder("talmerix-winstreams");
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
    const HANDLE file = openForWriting(widened((folder / "out.txt").string()));
    const HANDLE device = openForWriting(L"NUL");
    struct Case {
        const char* name;
        HANDLE handle;
    };
    // NUL is a character device, as a console is, so it shows that the device type alone doesn't
    // decide.
    for (const Case& test : {Case{"file", file}, Case{"NUL", device}, Case{"pipe", writeEnd}}) {
        ASSERT_NE(test.handle, INVALID_HANDLE_VALUE) << test.name;
        // Lasts for one round of the loop, so standard output is restored before the handles are
        // closed below.
        const StandardOutputAs output(test.handle);
        EXPECT_TRUE(WindowsStandardStreams().outputRedirected()) << test.name;
        EXPECT_FALSE(isConsoleHandle(test.handle)) << test.name;
    }
    for (const HANDLE handle : {readEnd, writeEnd, file, device}) {
        CloseHandle(handle);
    }
}

TEST(WindowsStandardStreamsTest, RedirectedBytesGoOutUnchanged) {
    TempFolder folder("talmerix-winstreams");
    const std::string bytes("line\r\nLF only\n\xcd\xcd\x1a\0end", 23);
    const HANDLE file = openForWriting(widened((folder / "out.txt").string()));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        const StandardOutputAs output(file);
        WindowsStandardStreams streams;
        // The cut at 7 falls just after the first letter of the second line, so the second write
        // has to continue where the first stopped.
        streams.writeOutput(bytes.substr(0, 7));
        streams.writeOutput(bytes.substr(7));
    }
    CloseHandle(file);
    EXPECT_EQ(folder.readFile("out.txt"), bytes);
}

}  // namespace
}  // namespace talmerix

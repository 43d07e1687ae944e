/*
 * Tests how a program is started and waited for on Windows, from the text handed to the system up
 * to real runs of cmd.exe. The first tests compare command lines and environment blocks as plain
 * strings. The fixture then runs the system's interpreter inside a temporary folder, and the tests
 * judge a run by its StartOutcome and by the files it leaves there. The last test looks at how a
 * program given without a folder is found.
 */
#include "platform/windows/WindowsProcessStarter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fakes/TempFolder.h"
#include "platform/windows/WideText.h"

namespace talmerix {
namespace {

// The program path gets quotes even when it holds no space. The other arguments are joined by
// single spaces with their own quotes untouched, because cmd.exe reads the text after /C by its
// own rules.
TEST(CommandLineOfTest, QuotesOnlyTheProgramPath) {
    EXPECT_EQ(commandLineOf({"C:\\Program Files\\cmd.exe", "/C", "COPY A.BBS A.TMP>NUL"}),
              L"\"C:\\Program Files\\cmd.exe\" /C COPY A.BBS A.TMP>NUL");
    EXPECT_EQ(commandLineOf({"cmd.exe"}), L"\"cmd.exe\"");
    EXPECT_EQ(commandLineOf({"C:\\x.exe", "\"quoted\" text"}), L"\"C:\\x.exe\" \"quoted\" text");
}

TEST(EnvironmentBlockOfTest, EndsEveryStringAndTheBlockWithAZero) {
    // The length is given because a plain literal would end at its first zero. It counts 3 + 1 for
    // A=1, 18 + 1 for the ComSpec string and 1 for the zero that ends the block: 24.
    EXPECT_EQ(environmentBlockOf({"A=1", "ComSpec=C:\\cmd.exe"}),
              std::wstring(L"A=1\0ComSpec=C:\\cmd.exe\0\0", 24));
    EXPECT_EQ(environmentBlockOf({}), std::wstring(L"\0\0", 2));
}

TEST(InterpreterInSystemFolderTest, IsTheSystemsCmdByFullPath) {
    const std::string path = interpreterInSystemFolder();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_TRUE(path.ends_with("\\cmd.exe")) << path;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(widened(path)))) << path;
}

// The program's own environment, as the run hands it on.
std::vector<std::string> ownEnvironment() {
    std::vector<std::string> strings;
    wchar_t* const block = GetEnvironmentStringsW();
    // The strings lie one after another, each with its own zero, and an empty string ends the
    // block; the + 1 steps over the zero to the next entry.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        strings.push_back(narrowed(entry));
    }
    FreeEnvironmentStringsW(block);
    return strings;
}

class WindowsProcessStarterTest : public ::testing::Test {
protected:
    StartOutcome runInterpreter(const std::string& text, std::vector<std::string> environment) {
        const std::string interpreter = interpreterInSystemFolder();
        return starter_.runAndWait(interpreter, {interpreter, "/C", text}, environment, {});
    }

    TempFolder folder_{"talmerix-winstart"};
    WindowsProcessStarter starter_;
    // Must stay after folder_, whose path it is built from. Members are destroyed in reverse, so
    // this one goes before the folder is removed.
    CurrentFolder inFolder_{folder_.path()};
};

TEST_F(WindowsProcessStarterTest, InterpreterRunsTheTextInTheCurrentFolderAndIsWaitedFor) {
    folder_.writeFile("NODELIST.BBS", "REGION 1\r\n");
    EXPECT_EQ(runInterpreter("COPY NODELIST.BBS NODELIST.TMP>NUL", ownEnvironment()),
              StartOutcome::ended);
    EXPECT_EQ(folder_.readFile("NODELIST.TMP"), "REGION 1\r\n");
    EXPECT_EQ(runInterpreter("DEL NODELIST.TMP>NUL", ownEnvironment()), StartOutcome::ended);
    EXPECT_FALSE(folder_.exists("NODELIST.TMP"));
}

TEST_F(WindowsProcessStarterTest, StartedProgramGetsTheEnvironmentGiven) {
    std::vector<std::string> environment = ownEnvironment();
    environment.push_back("TALMERIX_PROBE=handed on");
    EXPECT_EQ(runInterpreter("ECHO %TALMERIX_PROBE%>probe.txt", environment), StartOutcome::ended);
    EXPECT_EQ(folder_.readFile("probe.txt"), "handed on\r\n");
}

// Sets a standard handle of this process to a new file for the object's life.
class StandardHandleToFile {
public:
    StandardHandleToFile(DWORD which, const std::filesystem::path& file) : which_(which) {
        SECURITY_ATTRIBUTES inherited{};
        inherited.nLength = sizeof inherited;
        // Without this flag a child process could not inherit the handle, and its output would not
        // reach the file.
        inherited.bInheritHandle = TRUE;
        file_ = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherited, CREATE_ALWAYS, 0, nullptr);
        saved_ = GetStdHandle(which);
        SetStdHandle(which, file_);
    }
    ~StandardHandleToFile() {
        // The old handle goes back before the file is closed, so the process is not left with a
        // closed standard handle.
        SetStdHandle(which_, saved_);
        CloseHandle(file_);
    }
    StandardHandleToFile(const StandardHandleToFile&) = delete;
    StandardHandleToFile& operator=(const StandardHandleToFile&) = delete;

private:
    DWORD which_;
    HANDLE file_;
    HANDLE saved_;
};

TEST_F(WindowsProcessStarterTest, ErrorOutputGoesToNulOutputStays) {
    {
        const StandardHandleToFile output(STD_OUTPUT_HANDLE, folder_ / "out.txt");
        const StandardHandleToFile error(STD_ERROR_HANDLE, folder_ / "err.txt");
        EXPECT_EQ(runInterpreter("ECHO shown& COPY MISSING.BBS NODELIST.TMP", ownEnvironment()),
                  StartOutcome::ended);
    }
    EXPECT_EQ(folder_.readFile("err.txt"), "");
    EXPECT_TRUE(folder_.readFile("out.txt").starts_with("shown")) << folder_.readFile("out.txt");
}

TEST_F(WindowsProcessStarterTest, ProgramEndedByCtrlCCountsAsEndedBySignal) {
    struct Case {
        const char* exitText;
        StartOutcome expected;
    };
    // A non-zero exit status such as 3 still counts as ended. EXIT takes a signed number, so the
    // status 0xC000013A is written as 3221225786 - 4294967296 = -1073741510.
    const Case cases[] = {
        {"EXIT 0", StartOutcome::ended},
        {"EXIT 3", StartOutcome::ended},
        {"EXIT -1073741510", StartOutcome::endedBySignal},  // STATUS_CONTROL_C_EXIT
    };
    for (const Case& test : cases) {
        EXPECT_EQ(runInterpreter(test.exitText, ownEnvironment()), test.expected) << test.exitText;
    }
}

TEST_F(WindowsProcessStarterTest, ProgramThatCannotStartFails) {
    struct Case {
        const char* name;
        std::string path;
    };
    folder_.writeFile("notaprogram.exe", "plain text");
    const Case cases[] = {
        {"missing file", (folder_ / "missing.exe").string()},
        {"missing folder", (folder_ / "nofolder" / "cmd.exe").string()},
        {"a folder", folder_.path().string()},
        {"not a program", (folder_ / "notaprogram.exe").string()},
        {"empty path", ""},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(starter_.runAndWait(test.path, {test.path, "/C", "REM"}, ownEnvironment(), {}),
                  StartOutcome::failed)
            << test.name;
    }
}

// The environment with PATH, in whatever case it is spelt, set to value alone.
std::vector<std::string> withPath(const std::string& value) {
    std::vector<std::string> environment;
    for (std::string& entry : ownEnvironment()) {
        // The five characters compared include the equals sign, so PATHEXT stays in the
        // environment.
        if (_strnicmp(entry.c_str(), "PATH=", 5) != 0) {
            environment.push_back(std::move(entry));
        }
    }
    environment.push_back("Path=" + value);
    return environment;
}

// A cmd.exe in the current folder, the board folder, is never run for the bare name: another
// account may have put it there.
TEST_F(WindowsProcessStarterTest, BareNameIsLookedForOnPathOnlyNeverInTheCurrentFolder) {
    const std::filesystem::path systemCmd(widened(interpreterInSystemFolder()));
    // A real, runnable copy: if the current folder were searched, the start below would succeed
    // and leave ran.txt.
    std::filesystem::copy_file(systemCmd, folder_ / "cmd.exe");
    std::filesystem::create_directory(folder_ / "empty");
    const std::vector<std::string> arguments{"cmd.exe", "/C", "ECHO run>ran.txt"};

    // PATH holds an empty folder and then a dot, which names the current folder. The start has to
    // fail all the same, so a relative entry does not lead to the copy either.
    EXPECT_EQ(starter_.runAndWait("cmd.exe", arguments,
                                  withPath(narrowed((folder_ / "empty").wstring()) + ";."), {}),
              StartOutcome::failed);
    EXPECT_NE(starter_.startFailureReason().find("PATH"), std::string::npos)
        << starter_.startFailureReason();
    EXPECT_FALSE(folder_.exists("ran.txt"));

    // The copy still lies in the current folder; now that PATH names the system folder, the same
    // bare name starts.
    EXPECT_EQ(starter_.runAndWait("cmd.exe", arguments,
                                  withPath(narrowed(systemCmd.parent_path().wstring())), {}),
              StartOutcome::ended);
    EXPECT_EQ(folder_.readFile("ran.txt"), "run\r\n");
}

}  // namespace
}  // namespace talmerix

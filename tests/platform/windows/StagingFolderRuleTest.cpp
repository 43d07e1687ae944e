/*
 * Tests the two grounds for refusing a staging folder, down to the wording: a network path when
 * the interpreter is cmd.exe, and a path too long once the file name is added. An empty text means
 * the folder is accepted.
 */
#include "platform/windows/StagingFolderRule.h"

#include <gtest/gtest.h>

#include <string>

namespace talmerix {
namespace {

constexpr const char* systemCmd = "C:\\Windows\\System32\\cmd.exe";
constexpr const char* networkRefusal =
    "network path, where cmd.exe cannot work; map the share to a drive letter and use that";

std::string tooLong(std::size_t length) {
    return "folder path too long for the command interpreter (" + std::to_string(length) +
           " characters, at most 246)";
}

// A drive folder of exactly this many characters.
std::wstring folderOfLength(std::size_t length) {
    return L"C:\\" + std::wstring(length - 3, L'b');
}

TEST(StagingFolderRuleTest, NetworkPathsAreRefusedOnlyForCmd) {
    struct Case {
        const wchar_t* folder;
        const char* interpreter;
        bool refused;
    };
    const Case cases[] = {
        {L"\\\\server\\share\\bbs", systemCmd, true},
        {L"\\\\server\\share", "CMD.EXE", true},
        {L"\\\\server\\share\\bbs", "D:/tools/Cmd.Exe", true},
        {L"\\\\?\\UNC\\server\\share\\bbs", systemCmd, true},
        {L"\\\\.\\unc\\server\\share", systemCmd, true},
        // Another interpreter is trusted, also one whose name only ends in cmd.exe.
        {L"\\\\server\\share\\bbs", "C:\\tools\\tcc.exe", false},
        {L"\\\\server\\share\\bbs", "C:\\tools\\mycmd.exe", false},
        {L"\\\\server\\share\\bbs", "C:\\cmd.exe\\shell.exe", false},
        // Drive paths, behind the long-path and device prefixes too.
        {L"C:\\BBS", systemCmd, false},
        {L"\\\\?\\C:\\BBS", systemCmd, false},
        {L"\\\\.\\C:\\BBS", systemCmd, false},
        {L"\\\\?\\UNCLE\\BBS", systemCmd, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(stagingFolderProblem(test.folder, test.interpreter, "NODELIST.TMP"),
                  test.refused ? networkRefusal : "")
            << std::wstring(test.folder).size() << " " << test.interpreter;
    }
}

// The folder, a backslash and NODELIST.TMP fit in 259 characters: 246 for the folder, for
// any interpreter.
TEST(StagingFolderRuleTest, FolderLongerThanTheInterpreterTakesIsRefused) {
    struct Case {
        std::size_t length;
        const char* interpreter;
        bool refused;
    };
    // The limit comes from 259 - 1 - 12 = 246, so 246 passes and 247 is the first length refused.
    const Case cases[] = {
        {3, systemCmd, false},    {240, systemCmd, false},   {246, systemCmd, false},
        {247, systemCmd, true},   {258, systemCmd, true},    {300, systemCmd, true},
        {247, "C:\\x.exe", true}, {246, "C:\\x.exe", false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(
            stagingFolderProblem(folderOfLength(test.length), test.interpreter, "NODELIST.TMP"),
            test.refused ? tooLong(test.length) : "")
            << test.length << " " << test.interpreter;
    }
}

}  // namespace
}  // namespace talmerix

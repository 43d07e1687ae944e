/*
 * Tests how a command interpreter is found: first whether a name is bare, then in which folder of
 * a PATH value a bare name turns up. The lookup takes its file check as a function, so the cases
 * bring their own PATH text and a fixed set of file names in place of a disk.
 */
#include "platform/windows/InterpreterSearch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace talmerix {
namespace {

TEST(InterpreterSearchTest, OnlyANameWithoutFolderOrDriveIsBare) {
    EXPECT_TRUE(isBareName("cmd.exe"));
    EXPECT_TRUE(isBareName("tcc"));
    // C:cmd.exe holds no slash, yet its drive letter ties it to the current folder of that drive,
    // so it is not bare.
    for (const char* path : {"", ".\\cmd.exe", "bin/cmd.exe", "C:cmd.exe", "C:\\cmd.exe",
                             "\\\\server\\share\\cmd.exe"}) {
        EXPECT_FALSE(isBareName(path)) << path;
    }
}

// The files that exist on the machine of the cases.
const std::set<std::string> files{"C:\\Windows\\System32\\cmd.exe", "C:\\tools\\tcc.exe",
                                  "D:\\bbs\\cmd.exe", "\\\\server\\bin\\cmd.exe",
                                  "C:\\first\\cmd.exe"};

TEST(InterpreterSearchTest, LooksInTheAbsoluteFoldersOfPathInTheirOrder) {
    struct Case {
        const char* name;
        const char* pathValue;
        const char* found;  // nullptr: not found
    };
    const Case cases[] = {
        {"cmd.exe", "C:\\Windows\\System32;C:\\Windows", "C:\\Windows\\System32\\cmd.exe"},
        {"cmd.exe", "C:\\first;C:\\Windows\\System32", "C:\\first\\cmd.exe"},
        {"cmd.exe", "C:\\Windows\\System32\\", "C:\\Windows\\System32\\cmd.exe"},
        {"cmd.exe", "\"C:\\Windows\\System32\"", "C:\\Windows\\System32\\cmd.exe"},
        {"cmd.exe", ";;C:\\Windows\\System32;", "C:\\Windows\\System32\\cmd.exe"},
        {"cmd.exe", "\\\\server\\bin", "\\\\server\\bin\\cmd.exe"},
        {"tcc", "C:\\tools", "C:\\tools\\tcc.exe"},
        // The current folder and folders relative to it are never searched, whatever PATH says.
        {"cmd.exe", ".;bbs;..\\bbs;D:bbs", nullptr},
        {"cmd.exe", "", nullptr},
        {"cmd.exe", "C:\\tools", nullptr},
    };
    // Compares the whole path text, so a trailing backslash doubled on joining, or a quote left
    // around the folder, would turn a hit into a miss. For tcc the lookup has to add .exe itself.
    const auto isFile = [](const std::string& path) { return files.count(path) == 1; };
    for (const Case& c : cases) {
        const std::optional<std::string> found = searchedOnPath(c.name, c.pathValue, isFile);
        if (c.found == nullptr) {
            EXPECT_FALSE(found) << c.pathValue << ": " << found.value_or("");
        } else {
            EXPECT_EQ(found.value_or("none"), c.found) << c.pathValue;
        }
    }
}

}  // namespace
}  // namespace talmerix

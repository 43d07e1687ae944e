#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/ChildProcess.h"
#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

struct Outcome {
    int exitStatus = -1;
    std::string output;
};

class InterpreterTest : public ::testing::Test {
protected:
    // Runs the interpreter in the test folder with the arguments after argument 0, no shell
    // involved, and collects what it writes to standard output.
    Outcome run(const std::vector<std::string>& arguments) {
        std::vector<std::string> words{TALMERIX_CMD_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        const ChildOutput child = runWithPipe([&](int writeEnd) {
            dup2(writeEnd, STDOUT_FILENO);
            close(writeEnd);
            if (chdir(folder_.path().c_str()) == 0) {
                execv(argv[0], argv.data());
            }
            return 127;
        });
        return Outcome{child.status, child.written};
    }

    Outcome runLine(const std::string& commandLine) { return run({"/C", commandLine}); }
    void writeFile(const std::string& name, const std::string& content) {
        folder_.writeFile(name, content);
    }
    std::string readFile(const std::string& name) { return folder_.readFile(name); }
    bool exists(const std::string& name) { return folder_.exists(name); }

    TempFolder folder_{"talmerix-cmd"};
};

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
    const std::vector<std::string> sources{"", everyByteValue(1), everyByteValue(12 * 1024)};
    for (const std::string& source : sources) {
        writeFile("NODELIST.BBS", source);
        writeFile("NODELIST.TMP", std::string(source.size() + 100, 'x'));
        const Outcome outcome = runLine("COPY NODELIST.BBS NODELIST.TMP");
        EXPECT_EQ(outcome.exitStatus, 0) << source.size();
        EXPECT_EQ(outcome.output, "1 file(s) copied\r\n");
        EXPECT_TRUE(readFile("NODELIST.TMP") == source) << source.size();
    }
}

TEST_F(InterpreterTest, CopyCreatesDestinationAndCopiesIntoFolder) {
    writeFile("A", "abc\r\n");
    std::filesystem::create_directory(folder_ / "sub");
    EXPECT_EQ(runLine("COPY A B").exitStatus, 0);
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
    const std::vector<Case> cases{
        {"COPY MISSING.BBS NODELIST.TMP", "File not found\r\n"},
        {"COPY NODELIST.* NODELIST.TMP", "File not found\r\n"},
        {"COPY NODELIST.BB? NODELIST.TMP", "File not found\r\n"},
        {"COPY folder NODELIST.TMP", "File not found\r\n"},
        {"COPY NODELIST.TMP NODELIST.TMP",
         "File cannot be copied onto itself\r\n0 file(s) copied\r\n"},
    };
    for (const Case& c : cases) {
        writeFile("NODELIST.TMP", "older staging file");
        const Outcome outcome = runLine(c.commandLine);
        EXPECT_EQ(outcome.exitStatus, 1) << c.commandLine;
        EXPECT_EQ(outcome.output, c.expectedOutput) << c.commandLine;
        EXPECT_EQ(readFile("NODELIST.TMP"), "older staging file") << c.commandLine;
    }
}

TEST_F(InterpreterTest, MissingSourceCreatesNoDestination) {
    EXPECT_EQ(runLine("COPY NODELIST.BBS NODELIST.TMP>NUL").exitStatus, 1);
    EXPECT_FALSE(exists("NODELIST.TMP"));
}

TEST_F(InterpreterTest, DeleteCommandsInAnyCaseRemoveTheFile) {
    for (const char* command : {"DEL", "del", "Erase", "ERASE"}) {
        writeFile("NODELIST.TMP", "x");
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
    EXPECT_FALSE(exists("B"));
}

TEST_F(InterpreterTest, UnknownCommandIsReported) {
    for (const char* commandLine : {"FORMAT C:", "COPYA B C", "TYPE A"}) {
        const Outcome outcome = runLine(commandLine);
        EXPECT_EQ(outcome.exitStatus, 1) << commandLine;
        EXPECT_EQ(outcome.output, "Bad command or file name\r\n") << commandLine;
    }
}

TEST_F(InterpreterTest, CommandLineMayComeWholeOrSplitAfterSwitchInAnyCase) {
    const std::vector<std::vector<std::string>> invocations{
        {"/C", "COPY A B"}, {"/c", "copy A B"}, {"/C", "COPY", "A", "B"}, {"/c", "Copy", "A B"}};
    for (const auto& invocation : invocations) {
        writeFile("A", "abc");
        std::filesystem::remove(folder_ / "B");
        EXPECT_EQ(run(invocation).exitStatus, 0) << invocation[1];
        EXPECT_EQ(readFile("B"), "abc") << invocation[1];
    }
}

TEST_F(InterpreterTest, WithoutSwitchNothingRunsAndUsageIsShown) {
    writeFile("A", "abc");
    for (const std::vector<std::string>& invocation :
         std::vector<std::vector<std::string>>{{}, {"COPY", "A", "B"}, {"/K", "COPY A B"}}) {
        const Outcome outcome = run(invocation);
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_NE(outcome.output, "");
        EXPECT_TRUE(outcome.output.ends_with("\r\n"));
        EXPECT_FALSE(exists("B"));
    }
}

TEST_F(InterpreterTest, EmptyCommandLineSucceedsQuietly) {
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
    EXPECT_EQ(readFile("A"), "abc");
}

}  // namespace
}  // namespace talmerix

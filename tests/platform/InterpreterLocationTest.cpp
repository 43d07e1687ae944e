/*
 * Checks the two steps that locate the command interpreter: interpreterCandidates turns the path
 * of the running program into an ordered list of paths, and chooseInterpreter picks one of them by
 * what is on disk. The first suite compares lists built from made-up paths; the second builds a
 * small tree for each case and passes the output of the first function to the second, so a change
 * in the order of candidates shows in both.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"
#include "platform/posix/InterpreterLocation.h"

namespace talmerix {
namespace {

constexpr const char* installed = "/usr/local/libexec/talmerix/talmerix-cmd";

struct CandidateCase {
    std::string name;
    std::optional<std::string> executable;
    std::vector<std::string> candidates;

    // Printed by its name: the default prints the object's bytes, heap addresses included.
    friend void PrintTo(const CandidateCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class InterpreterCandidatesTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(InterpreterCandidatesTest, AreAbsoluteAndNeverInTheCurrentFolder) {
    EXPECT_EQ(interpreterCandidates(GetParam().executable, installed), GetParam().candidates);
}

// An absolute path gives two candidates: /opt/tm/bin/talmerix leads to libexec under /opt/tm
// first, then to its own folder. For /talmerix the folder above the root is the root again. An
// unknown or relative path gives only the installed one, since a relative path would depend on the
// current folder.
INSTANTIATE_TEST_SUITE_P(
    Executables, InterpreterCandidatesTest,
    ::testing::Values(
        CandidateCase{"Installed",
                      "/opt/tm/bin/talmerix",
                      {"/opt/tm/libexec/talmerix/talmerix-cmd", "/opt/tm/bin/talmerix-cmd"}},
        CandidateCase{"InRoot", "/talmerix", {"/libexec/talmerix/talmerix-cmd", "/talmerix-cmd"}},
        CandidateCase{"Unknown", std::nullopt, {installed}},
        CandidateCase{"Relative", "talmerix", {installed}},
        CandidateCase{"RelativeWithFolder", "bin/talmerix", {installed}}),
    CaseName());

constexpr const char* libexecName = "libexec/talmerix/talmerix-cmd";
constexpr const char* besideName = "bin/talmerix-cmd";

// A tree with bin/talmerix and the interpreter files the case places.
struct ChoiceCase {
    std::string name;
    std::vector<std::string> executables;  // made executable, relative to the tree
    std::vector<std::string> plainFiles;   // present but not executable
    std::vector<std::string> folders;      // folders in place of a file
    std::string chosen;                    // relative to the tree

    // Printed by its name: the default prints the object's bytes, heap addresses included.
    friend void PrintTo(const ChoiceCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class ChooseInterpreterTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseInterpreterTest, TakesFirstExecutableElseFirstCandidate) {
    const TempFolder tree("interpreter-tree");
    // Both parent folders must exist before the loops below, as create_directory makes one level
    // only.
    std::filesystem::create_directories(tree / "bin");
    std::filesystem::create_directories(tree / "libexec/talmerix");
    for (const std::string& name : GetParam().folders) {
        std::filesystem::create_directory(tree / name);
    }
    for (const std::string& name : GetParam().executables) {
        tree.writeFile(name, "#!/bin/sh\n");
        chmod((tree / name).c_str(), 0755);
    }
    for (const std::string& name : GetParam().plainFiles) {
        tree.writeFile(name, "#!/bin/sh\n");
        // 0644 has no execute bit for anybody, so the case does not depend on which user runs the
        // test.
        chmod((tree / name).c_str(), 0644);
    }
    const std::vector<std::string> candidates =
        interpreterCandidates((tree / "bin/talmerix").string(), installed);
    EXPECT_EQ(chooseInterpreter(candidates), (tree / GetParam().chosen).string());
}

// InstalledIsFolder matters because folders normally carry execute bits, so a test of those bits
// alone would accept one. NoneFound expects the libexec path although nothing exists there: the
// first candidate is the answer when none qualifies.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChooseInterpreterTest,
    ::testing::Values(
        ChoiceCase{"InstalledTree", {libexecName}, {}, {}, libexecName},
        ChoiceCase{"BuildTree", {besideName}, {}, {}, besideName},
        ChoiceCase{"BothTakesInstalled", {libexecName, besideName}, {}, {}, libexecName},
        ChoiceCase{"InstalledNotExecutable", {besideName}, {libexecName}, {}, besideName},
        ChoiceCase{"InstalledIsFolder", {besideName}, {}, {libexecName}, besideName},
        ChoiceCase{"NoneFound", {}, {besideName}, {}, libexecName}),
    CaseName());

}  // namespace
}  // namespace talmerix

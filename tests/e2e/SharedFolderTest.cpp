#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "TestAccount.h"
#include "fakes/ChildProcess.h"
#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"

namespace talmerix {
namespace {

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};
const Account root{0, 0};

void becomeAccount(const Account& account) {
    if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) {
        _exit(126);
    }
}

void own(const std::filesystem::path& path, const Account& account, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), account.uid, account.gid), 0) << path;
    if (!std::filesystem::is_symlink(path)) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
}

// A loop of another account's, in a child process, until the test ends it.
class Loop {
public:
    Loop(const Account& account, std::function<void()> round) {
        const pid_t parent = getpid();
        child_ = startChild([&] {
            becomeAccount(account);
            // It ends with the test program, should the test not end it first.
            while (getppid() == parent) {
                round();
            }
            return 0;
        });
    }
    ~Loop() {
        kill(child_, SIGKILL);
        waitForChild(child_);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

private:
    pid_t child_ = -1;
};

// A place that both accounts reach: the programs, a board folder and a private folder for
// the files that links name.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs a second account, which only root can make and run as";
        }
        // The board's account, which runs the program, and another account that can write
        // the board folder too and plants links in it.
        boardAccount_.emplace("board");
        otherAccount_.emplace("other");
        const auto board = boardAccount_->ids();
        const auto other = otherAccount_->ids();
        if (!board || !other) {
            GTEST_SKIP() << "useradd could not make the accounts " << boardAccount_->name()
                         << " and " << otherAccount_->name();
        }
        board_ = Account{board->first, board->second};
        other_ = Account{other->first, other->second};
        ASSERT_EQ(chmod(place_.path().c_str(), 0755), 0);
        std::filesystem::create_directories(place_ / "bin");
        for (const char* program : {TALMERIX_BINARY, TALMERIX_CMD_BINARY}) {
            std::filesystem::copy_file(program,
                                       place_ / "bin" / std::filesystem::path(program).filename());
        }
        std::filesystem::create_directories(boardFolder());
        std::filesystem::create_directories(privateFolder());
    }

    std::filesystem::path boardFolder() const { return place_ / "board"; }
    std::filesystem::path privateFolder() const { return place_ / "private"; }

    // The board folder, which everyone can write, owned by folderOwner, with the sample.
    void placeBoard(const Account& folderOwner) {
        own(boardFolder(), folderOwner, 0777);
        const std::filesystem::path nodelist = boardFolder() / nodelistName;
        std::ofstream(nodelist, std::ios::binary) << sampleNodelist();
        own(nodelist, folderOwner, 0644);
    }

    // A file of the private folder, which only owner can reach.
    std::filesystem::path placePrivate(const char* name, const std::string& content,
                                       const Account& owner) {
        own(privateFolder(), owner, 0700);
        std::filesystem::path path = privateFolder() / name;
        std::ofstream(path, std::ios::binary) << content;
        own(path, owner, 0600);
        return path;
    }

    // A run in the board folder as the account, with talmerix-cmd or the interpreter given.
    ProgramResult runAs(const Account& account, std::filesystem::path interpreter = {}) const {
        ProgramRequest request = talmerixRequest(boardFolder());
        request.program = place_ / "bin" / std::filesystem::path(TALMERIX_BINARY).filename();
        if (interpreter.empty()) {
            interpreter = place_ / "bin" / std::filesystem::path(TALMERIX_CMD_BINARY).filename();
        }
        request.environment = {"COMSPEC=" + interpreter.string()};
        request.account = std::make_pair(account.uid, account.gid);
        request.captureErrorOutput = true;
        return runProgram(request);
    }

    std::string listing() const {
        std::ifstream in(boardFolder() / listingName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::optional<TestAccount> boardAccount_;
    std::optional<TestAccount> otherAccount_;
    Account board_;
    Account other_;
    TempFolder place_{"talmerix-shared"};
};

std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Who runs the program, who owns the board folder, and whose file the planted links name.
struct AccountsCase {
    const char* name;
    bool runnerIsRoot;
    bool folderOfOther;
};
void PrintTo(const AccountsCase& c, std::ostream* out) {
    *out << c.name;
}

const auto accountsCases =
    ::testing::Values(AccountsCase{"BoardAccountInItsFolder", false, false},
                      AccountsCase{"RootInAnotherAccountsFolder", true, true});

class StagingLinkLoop : public SharedFolder, public ::testing::WithParamInterface<AccountsCase> {};

// The other account keeps making NODELIST.TMP a link to a file of the runner's, of the
// nodelist's size: no run writes a byte into it, and none converts it.
TEST_P(StagingLinkLoop, NeverWritesOrConvertsWhatTheLinkNames) {
    const Account runner = GetParam().runnerIsRoot ? root : board_;
    placeBoard(GetParam().folderOfOther ? other_ : board_);
    const std::string precious(sampleNodelist().size(), 'p');
    const std::filesystem::path target = placePrivate("precious", precious, runner);
    const std::filesystem::path planted = boardFolder() / "planted";
    const std::filesystem::path staging = boardFolder() / stagingName;
    {
        const Loop loop(other_, [&] {
            if (symlink(target.c_str(), planted.c_str()) == 0) {
                rename(planted.c_str(), staging.c_str());
            }
        });
        for (int run = 0; run < 5; ++run) {
            const ProgramResult result = runAs(runner);
            ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
            EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 53) << result.exitStatus;
            if (result.exitStatus == 0) {
                EXPECT_EQ(listing(), sampleListing()) << "run " << run;
            }
        }
    }
    EXPECT_EQ(fileContent(target), precious);
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, runner.uid);
}

INSTANTIATE_TEST_SUITE_P(Accounts, StagingLinkLoop, accountsCases, CaseName());

// Whose link the listing is, who runs the program, and whether it writes through the link.
struct ListingLinkCase {
    const char* name;
    bool runnerIsRoot;
    enum Owner { runningAccount, rootAccount, otherAccount } linkOwner;
};
void PrintTo(const ListingLinkCase& c, std::ostream* out) {
    *out << c.name;
}

class ListingLink : public SharedFolder, public ::testing::WithParamInterface<ListingLinkCase> {};

TEST_P(ListingLink, IsWrittenThroughOnlyWhenTheRunnerOrRootOwnsIt) {
    const ListingLinkCase& c = GetParam();
    const Account runner = c.runnerIsRoot ? root : board_;
    const bool foreign = c.linkOwner == ListingLinkCase::otherAccount;
    placeBoard(c.runnerIsRoot ? other_ : board_);
    const std::string before = "what the link names, before the run";
    const std::filesystem::path target = placePrivate("target", before, runner);
    const std::filesystem::path link = boardFolder() / listingName;
    std::filesystem::create_symlink(target, link);
    const Account linkOwner = foreign                                          ? other_
                              : c.linkOwner == ListingLinkCase::runningAccount ? runner
                                                                               : root;
    own(link, linkOwner, 0);

    const ProgramResult result = runAs(runner);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    if (foreign) {
        EXPECT_EQ(result.exitStatus, 75);
        expectFatalReport(result.output, "Path/File access error");
        EXPECT_EQ(result.errorOutput,
                  "talmerix: error 75: Path/File access error: TALMERIX.BBS (the listing) in " +
                      boardFolder().string() +
                      ": a symbolic link that belongs to another account\n");
        EXPECT_EQ(fileContent(target), before);
    } else {
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.errorOutput, "");
        EXPECT_EQ(fileContent(target), sampleListing());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ListingLink,
    ::testing::Values(
        ListingLinkCase{"OtherAccountsLink", false, ListingLinkCase::otherAccount},
        ListingLinkCase{"RunningAccountsLink", false, ListingLinkCase::runningAccount},
        ListingLinkCase{"RootsLink", false, ListingLinkCase::rootAccount},
        ListingLinkCase{"OtherAccountsLinkWithRootRunning", true, ListingLinkCase::otherAccount},
        ListingLinkCase{"RootsOwnLinkWithRootRunning", true, ListingLinkCase::runningAccount}),
    CaseName());

// The other account swaps the listing's name between the board account's own link, to a
// file the board publishes, and a link of its own to a private file of the board account:
// every run writes through the own link or is refused, and the private file gets no byte.
TEST_F(SharedFolder, ListingLinkSwappedMeanwhileNeverWritesThroughAnotherAccountsLink) {
    placeBoard(board_);
    const std::string secret = "the board account's private file";
    const std::filesystem::path secretFile = placePrivate("secret", secret, board_);
    const std::filesystem::path published = privateFolder() / "published";
    std::ofstream(published, std::ios::binary) << "";
    own(published, board_, 0644);
    const std::filesystem::path link = boardFolder() / listingName;
    const std::filesystem::path spare = boardFolder() / "spare";
    std::filesystem::create_symlink(published, link);
    own(link, board_, 0);
    std::filesystem::create_symlink(secretFile, spare);
    own(spare, other_, 0);
    const auto exchange = [&] {
        return renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0;
    };
    if (!exchange() || !exchange()) {
        GTEST_SKIP() << "this file system cannot exchange two names";
    }
    int written = 0;
    {
        const Loop loop(other_, [&] { exchange(); });
        for (int run = 0; run < 40; ++run) {
            const ProgramResult result = runAs(board_);
            ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
            EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 75) << result.exitStatus;
            written += result.exitStatus == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(fileContent(secretFile), secret);
    if (written > 0) {
        EXPECT_EQ(fileContent(published), sampleListing());
    }
}

// Another account's link planted as the nodelist or the listing, itself or as a folder on the
// way of the board account's own link ("NAME -> pub/NAME", pub made a link): nothing of the
// private file it leads to is read or written, by talmerix-cmd or by an interpreter that
// follows every link, and the line says which name is another account's link.
struct PlantedLinkCase {
    const char* name;
    bool runnerIsRoot;
    const char* plantedName;
    bool behindOwnLink;
    bool linkFollowingInterpreter;
};
void PrintTo(const PlantedLinkCase& c, std::ostream* out) {
    *out << c.name;
}

class PlantedLink : public SharedFolder, public ::testing::WithParamInterface<PlantedLinkCase> {};

TEST_P(PlantedLink, IsNeitherReadNorWrittenThrough) {
    const PlantedLinkCase& c = GetParam();
    const Account runner = c.runnerIsRoot ? root : board_;
    placeBoard(c.runnerIsRoot ? other_ : board_);
    const std::string secret = "REGION 1   the runner's private file\r\n";
    const std::filesystem::path target = placePrivate(c.plantedName, secret, runner);
    const std::filesystem::path planted = boardFolder() / c.plantedName;
    std::filesystem::remove(planted);
    if (c.behindOwnLink) {
        std::filesystem::create_symlink(privateFolder(), boardFolder() / "pub");
        own(boardFolder() / "pub", other_, 0);
        std::filesystem::create_symlink(std::string("pub/") + c.plantedName, planted);
        own(planted, runner, 0);
    } else {
        std::filesystem::create_symlink(target, planted);
        own(planted, other_, 0);
    }
    const bool nodelist = std::string_view(c.plantedName) == nodelistName;
    const std::filesystem::path listingFile = boardFolder() / listingName;
    if (nodelist) {
        std::ofstream(listingFile, std::ios::binary) << "old listing";
    }
    std::filesystem::path interpreter;
    if (c.linkFollowingInterpreter) {
        interpreter = place_ / "bin" / "copy-following-links";
        std::ofstream(interpreter) << "#!/bin/sh\n"
                                      "case \"$2\" in\n"
                                      "COPY*) cat NODELIST.BBS >NODELIST.TMP ;;\n"
                                      "DEL*) rm -f NODELIST.TMP ;;\n"
                                      "esac\n";
        own(interpreter, root, 0755);
    }

    const ProgramResult result = runAs(runner, interpreter);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.endingSignal;
    const std::string where =
        " in " + boardFolder().string() + ": a symbolic link that belongs to another account\n";
    if (nodelist) {
        EXPECT_EQ(result.exitStatus, 53);
        EXPECT_EQ(
            result.errorOutput,
            "talmerix: error 53: File not found: NODELIST.BBS (the board's nodelist)" + where);
        EXPECT_EQ(fileContent(listingFile), "old listing");
        EXPECT_FALSE(std::filesystem::exists(boardFolder() / stagingName));
    } else {
        EXPECT_EQ(result.exitStatus, 75);
        EXPECT_EQ(result.errorOutput,
                  "talmerix: error 75: Path/File access error: TALMERIX.BBS (the listing)" + where);
    }
    EXPECT_EQ(fileContent(target), secret);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedLink,
    ::testing::Values(PlantedLinkCase{"Nodelist", false, nodelistName, false, false},
                      PlantedLinkCase{"NodelistWithRootRunning", true, nodelistName, false, false},
                      PlantedLinkCase{"NodelistCopiedByALinkFollowingInterpreter", false,
                                      nodelistName, false, true},
                      PlantedLinkCase{"NodelistBehindOwnLink", false, nodelistName, true, false},
                      PlantedLinkCase{"ListingBehindOwnLink", false, listingName, true, false},
                      PlantedLinkCase{"ListingBehindOwnLinkWithRootRunning", true, listingName,
                                      true, false}),
    CaseName());

class PlantedListing : public SharedFolder, public ::testing::WithParamInterface<AccountsCase> {};

// Another account's own file planted as the listing, which it can read whatever its rights,
// gets nothing of a nodelist that account may not read; once everyone may read the nodelist,
// the run writes the listing into it.
TEST_P(PlantedListing, GetsNothingOfANodelistItsOwnerMayNotRead) {
    const Account runner = GetParam().runnerIsRoot ? root : board_;
    placeBoard(GetParam().folderOfOther ? other_ : board_);
    own(boardFolder() / nodelistName, runner, 0600);
    const std::filesystem::path planted = boardFolder() / listingName;
    std::ofstream(planted, std::ios::binary) << "";
    own(planted, other_, 0666);

    const ProgramResult refused = runAs(runner);
    EXPECT_EQ(refused.exitStatus, 75);
    EXPECT_EQ(fileContent(planted), "");
    EXPECT_NE(refused.errorOutput.find("TALMERIX.BBS (the listing) in " + boardFolder().string() +
                                       ": a file of another account, who may not read the "
                                       "nodelist"),
              std::string::npos)
        << refused.errorOutput;

    own(boardFolder() / nodelistName, runner, 0644);
    EXPECT_EQ(runAs(runner).exitStatus, 0);
    EXPECT_EQ(fileContent(planted), sampleListing());
}

INSTANTIATE_TEST_SUITE_P(Accounts, PlantedListing, accountsCases, CaseName());

// Another account's files named as partial copies of a writer that has ended, its own file
// and a hard link to it, are no leftovers of the run's: they stay.
TEST_F(SharedFolder, AnotherAccountsFilesNamedAsLeftoversStay) {
    placeBoard(board_);
    const pid_t ended = startChild([] { return 0; });
    waitForChild(ended);
    const std::string leftover = std::string(stagingName) + ".copy-" + std::to_string(ended);
    const std::filesystem::path file = boardFolder() / (leftover + "-0");
    const std::filesystem::path hardLink = boardFolder() / (leftover + "-1");
    std::ofstream(file, std::ios::binary) << "the other account's";
    own(file, other_, 0644);
    std::filesystem::create_hard_link(file, hardLink);

    EXPECT_EQ(runAs(board_).exitStatus, 0);

    EXPECT_EQ(fileContent(file), "the other account's");
    EXPECT_TRUE(std::filesystem::exists(hardLink));
}

// A folder that can be entered and written but not read cannot be locked, and says why.
TEST_F(SharedFolder, FolderThatCannotBeReadIsRefusedWithItsReason) {
    placeBoard(board_);
    own(boardFolder(), board_, 0333);
    const ProgramResult result = runAs(board_);
    EXPECT_EQ(result.exitStatus, 70);
    EXPECT_EQ(result.errorOutput, "talmerix: " + boardFolder().string() +
                                      ": cannot lock: Permission denied (the folder must be "
                                      "readable)\n");
    EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace talmerix

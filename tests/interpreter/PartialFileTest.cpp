#include "interpreter/PartialFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/TempFolder.h"
#include "interpreter/LeftoverCopies.h"

namespace talmerix {
namespace {

// A partial copy named from the start is its owner's alone from its first moment, whatever
// the umask lets through, and its name goes once it takes the destination's place or fails.
TEST(PartialFileTest, NamedCopyIsPrivateFromItsStartAndLeavesNoName) {
    TempFolder folder("talmerix-partial");
    const std::string destination = (folder / "NODELIST.TMP").string();
    const std::string name = partialCopyName(destination, getpid(), 0);
    const mode_t savedMask = umask(0);
    for (const bool completed : {false, true}) {
        {
            PartialFile partial;
            ASSERT_TRUE(partial.createNamed(destination));
            struct stat status {};
            ASSERT_EQ(fstat(partial.descriptor(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u) << std::oct << status.st_mode;
            EXPECT_TRUE(std::filesystem::exists(name));
            if (completed) {
                EXPECT_TRUE(partial.replaceDestination());
            }
        }
        EXPECT_FALSE(std::filesystem::exists(name)) << completed;
        EXPECT_EQ(std::filesystem::exists(destination), completed);
    }
    umask(savedMask);
}

}  // namespace
}  // namespace talmerix

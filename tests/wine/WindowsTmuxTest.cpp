#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "RunChecks.h"
#include "TmuxSession.h"
#include "WineRun.h"
#include "errors/MessageTable.h"

namespace talmerix {
namespace {

// Wine shows a black console background as the terminal's own.
const std::vector<int> wineBackgrounds = {40, 49};

// The Windows program under wine in the detached tmux pane of 80 by 25.
class WindowsTmuxTest : public TmuxRunTest {
protected:
    void SetUp() override {
        wine_ = wineSetting();
        if (!wine_) {
            GTEST_SKIP() << "no Windows program handed over; make test-windows runs this";
        }
        TmuxRunTest::SetUp();
    }

    void startWindowsRun() {
        std::ofstream script(folder_ / "run.sh");
        script << "cd '" << folder_.path().string() << "'\n";
        for (const std::string& setting : wineEnvironment(*wine_)) {
            script << "export '" << setting << "'\n";
        }
        script << "stty -a > stty.before\n"
               << "'" << wine_->wine << "' '" << wine_->program << "' 2>/dev/null\n"
               << "echo $? > status\n"
               << "stty -a > stty.after\n"
               << "printf '\\r\\nAFTER'\n"
               << "touch done\n"
               << "exec sleep 600\n";
        script.close();
        tmux("new-session -d -x " + std::to_string(paneColumns) + " -y " +
             std::to_string(paneRows) + " 'sh " + (folder_ / "run.sh").string() + "'");
    }

    std::optional<WineSetting> wine_;
};

TEST_F(WindowsTmuxTest, TranscriptInItsColoursAndRowsAtEightyByTwentyFive) {
    folder_.writeFile(nodelistName, sampleNodelist());
    startWindowsRun();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");

    const std::vector<PaneRow> pane = paneRowsNow();
    expectRows(pane, fullTranscriptRows(), wineBackgrounds);
    EXPECT_EQ(exitStatus(), "0\n");
    EXPECT_EQ(pane[17].text, "AFTER") << "the cursor ended on row 17, column 1";
    expectTerminalReset(pane);
    EXPECT_EQ(folder_.readFile(listingName), sampleListing());
}

// Ctrl-C counts as a key at the prompt too, but wine's console does not hand it on as one.
TEST_F(WindowsTmuxTest, ReportWaitsForOneFreshKeyThenGivesTheConsoleBack) {
    startWindowsRun();
    const std::string prompt(reportText::keyPrompt);
    ASSERT_TRUE(waitFor([&] { return tmux("capture-pane -p").find(prompt) != std::string::npos; }))
        << tmux("capture-pane -p");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(folder_.exists("done")) << "the program did not wait for a key";

    tmux("send-keys -t 0 q");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");
    const std::vector<PaneRow> pane = paneRowsNow();
    expectRows(pane, bannerRows(), wineBackgrounds);
    EXPECT_EQ(exitStatus(), "53\n");
    const std::string capture = tmux("capture-pane -p");
    EXPECT_NE(capture.find("File not found in line No line number in module TALMERIX"),
              std::string::npos)
        << capture;
    EXPECT_EQ(capture.find('q'), std::string::npos) << "the key was echoed";
    expectTerminalReset(pane);
}

}  // namespace
}  // namespace talmerix

#include <gtest/gtest.h>

#include <filesystem>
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

// The rows of a successful run: wine's console takes the VT mode but shows the sequences as
// text, so the program sends no blink there.
std::vector<ExpectedRow> steadyTranscriptRows() {
    std::vector<ExpectedRow> rows = fullTranscriptRows();
    for (ExpectedRow& row : rows) {
        row.blink = false;
    }
    return rows;
}

// How the pane runs the Windows program.
struct WindowsRun {
    int columns = paneColumns;
    int rows = paneRows;
    std::string arguments = {};     // as the shell reads them
    bool errorOutputShown = false;  // the program's standard error on the pane
};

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

    void startWindowsRun(const WindowsRun& run = {}) {
        std::ofstream script(folder_ / "run.sh");
        script << "cd '" << folder_.path().string() << "'\n";
        for (const std::string& setting : wineEnvironment(*wine_)) {
            script << "export '" << setting << "'\n";
        }
        script << "stty -a > stty.before\n"
               << "'" << wine_->wine << "' '" << wine_->program << "' " << run.arguments
               << (run.errorOutputShown ? "\n" : " 2>/dev/null\n") << "echo $? > status\n"
               << "stty -a > stty.after\n"
               << "printf '\\r\\nAFTER'\n"
               << "touch done\n"
               << "exec sleep 600\n";
        script.close();
        tmux("new-session -d -x " + std::to_string(run.columns) + " -y " +
             std::to_string(run.rows) + " 'sh " + (folder_ / "run.sh").string() + "'");
    }

    std::vector<PaneRow> paneRowsOf(int rows) const {
        auto pane = parseCapture(tmux("capture-pane -p -e"));
        pane.resize(static_cast<std::size_t>(rows));
        return pane;
    }

    std::optional<WineSetting> wine_;
};

TEST_F(WindowsTmuxTest, TranscriptInItsColoursAndRowsAtEightyByTwentyFive) {
    folder_.writeFile(nodelistName, sampleNodelist());
    startWindowsRun();
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");

    const std::vector<PaneRow> pane = paneRowsNow();
    expectRows(pane, steadyTranscriptRows(), wineBackgrounds);
    EXPECT_EQ(exitStatus(), "0\n");
    EXPECT_EQ(pane[17].text, "AFTER") << "the cursor ended on row 17, column 1";
    expectTerminalReset(pane);
    EXPECT_EQ(folder_.readFile(listingName), sampleListing());
}

// On a console of 132 columns the progress line fits beside the rule on row 4, so every row
// below moves up by one; on one of 12 rows the text window of 11 scrolls the transcript up by
// six rows.
TEST_F(WindowsTmuxTest, TranscriptRowsOnOtherConsoleSizes) {
    folder_.writeFile(nodelistName, sampleNodelist());
    const std::string progress(transcriptText::progress);
    std::vector<ExpectedRow> wide = steadyTranscriptRows();
    wide.erase(wide.begin() + 3, wide.begin() + 5);
    for (ExpectedRow& row : wide) {
        if (row.row > 4) {
            --row.row;
        }
    }
    std::vector<ExpectedRow> scrolled = {{1, std::string(transcriptText::created), 97, false}};
    for (int row = 2; row <= 5; ++row) {
        scrolled.push_back({row, "", 0, false});
    }
    for (int line = 0; line < 5; ++line) {
        scrolled.push_back({6 + line, std::string(transcriptText::thankYou[line]), 97, false});
    }
    scrolled.push_back({11, "", 0, false});
    struct Case {
        int columns;
        int rows;
        std::vector<ExpectedRow> expected;
        int afterRow;
    };
    const Case cases[] = {{132, 43, wide, 17}, {80, 12, scrolled, 12}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.columns) + " by " + std::to_string(test.rows));
        std::filesystem::remove(folder_ / "done");
        startWindowsRun({.columns = test.columns, .rows = test.rows});
        ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");
        const std::vector<PaneRow> pane = paneRowsOf(test.rows);
        expectRows(pane, test.expected, wineBackgrounds);
        if (test.columns == 132) {
            const PaneRow& ruleRow = pane[3];
            EXPECT_EQ(ruleRow.text, ruleGlyphs() + progress) << "the progress line moved";
            EXPECT_EQ(ruleRow.pens.size(), 79 + progress.size());
            if (ruleRow.pens.size() > 79) {
                EXPECT_EQ(ruleRow.pens[78].foreground, 92);
                EXPECT_EQ(ruleRow.pens[79].foreground, 93);
            }
        }
        EXPECT_EQ(pane[static_cast<std::size_t>(test.afterRow - 1)].text, "AFTER");
        EXPECT_EQ(exitStatus(), "0\n");
        endServer();
    }
}

// The missing nodelist, with the program's standard error on the console: cmd's "File not
// found" goes nowhere, and the report stands on row 5, right under the banner. Once the key
// is pressed and the console given back, the program's own line comes below the prompt.
TEST_F(WindowsTmuxTest, MissingNodelistReportOnRowFiveWithNothingFromCmdAndTheLineBelow) {
    startWindowsRun({.errorOutputShown = true});
    const std::string prompt(reportText::keyPrompt);
    ASSERT_TRUE(waitFor([&] { return tmux("capture-pane -p").find(prompt) != std::string::npos; }))
        << tmux("capture-pane -p");
    const std::vector<PaneRow> prompted = paneRowsNow();
    expectRows(prompted, bannerRows(), wineBackgrounds);
    EXPECT_TRUE(prompted[4].text.starts_with("File not found in line")) << tmux("capture-pane -p");
    std::size_t promptRow = 0;
    while (promptRow + 1 < prompted.size() && prompted[promptRow].text != prompt) {
        ++promptRow;
    }
    tmux("send-keys -t 0 q");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");

    const std::vector<PaneRow> pane = paneRowsNow();
    for (std::size_t row = 0; row <= promptRow; ++row) {
        EXPECT_EQ(pane[row].text, prompted[row].text) << "row " << row + 1 << " changed";
    }
    const std::string line =
        "talmerix: error 53: File not found: NODELIST.TMP (the staging copy of NODELIST.BBS) "
        "in " +
        windowsPathOf(folder_.path());
    EXPECT_EQ(pane[promptRow + 1].text + pane[promptRow + 2].text, line) << tmux("capture-pane -p");
}

// The program's own message names the folder as it was typed, outside ASCII too.
TEST_F(WindowsTmuxTest, MessageShowsANonAsciiFolderName) {
    startWindowsRun({.arguments = "-C 'N\xC3\xB6 Such'", .errorOutputShown = true});
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");
    const std::string capture = tmux("capture-pane -p");
    EXPECT_NE(capture.find("talmerix: N\xC3\xB6 Such: "), std::string::npos) << capture;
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

// A run at its key prompt has closed its files and runs no command: a run started meanwhile
// in the folder converts, and the first one's end after the key leaves that listing alone.
TEST_F(WindowsTmuxTest, RunAtTheKeyPromptLeavesTheFolderFree) {
    startWindowsRun();
    const std::string prompt(reportText::keyPrompt);
    ASSERT_TRUE(waitFor([&] { return tmux("capture-pane -p").find(prompt) != std::string::npos; }))
        << tmux("capture-pane -p");
    folder_.writeFile(nodelistName, sampleNodelist());
    ProgramRequest request = windowsRequest(*wine_, folder_.path());
    request.captureErrorOutput = true;
    const ProgramResult later = runProgram(request);
    EXPECT_EQ(later.exitStatus, 0) << later.errorOutput;

    tmux("send-keys -t 0 q");
    ASSERT_TRUE(waitFor([&] { return folder_.exists("done"); })) << tmux("capture-pane -p");
    EXPECT_EQ(exitStatus(), "53\n");
    EXPECT_EQ(folder_.readFile(listingName), sampleListing());
}

}  // namespace
}  // namespace talmerix

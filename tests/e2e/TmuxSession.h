#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "console/ConsoleTranscript.h"
#include "fakes/TempFolder.h"

namespace talmerix {

inline constexpr int paneColumns = 80;
inline constexpr int paneRows = 25;
inline constexpr auto runTimeLimit = std::chrono::seconds(15);

// The colours a cell shows, as the SGR codes the terminal emulator reports them.
struct Pen {
    int foreground = 39;
    int background = 49;
    bool blink = false;
};

struct PaneRow {
    std::string text;       // UTF-8, trailing blanks dropped
    std::vector<Pen> pens;  // one per character of text
};

inline void applySgr(const std::string& parameters, Pen& pen) {
    std::vector<int> codes;
    std::stringstream list(parameters);
    for (std::string code; std::getline(list, code, ';');) {
        codes.push_back(code.empty() ? 0 : std::stoi(code));
    }
    if (codes.empty()) {
        codes.push_back(0);
    }
    for (std::size_t index = 0; index < codes.size(); ++index) {
        const int code = codes[index];
        if (code == 0) {
            pen = Pen{};
        } else if (code == 5) {
            pen.blink = true;
        } else if (code == 25) {
            pen.blink = false;
        } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
            pen.foreground = code;
        } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107) || code == 49) {
            pen.background = code;
        } else if (code == 38 || code == 48) {
            index += codes.size() > index + 1 && codes[index + 1] == 5 ? 2 : 4;
        }
    }
}

// Reads "capture-pane -e" output: text with SGR sequences, the pen carried across lines.
inline std::vector<PaneRow> parseCapture(const std::string& capture) {
    std::vector<PaneRow> rows(1);
    Pen pen;
    for (std::size_t at = 0; at < capture.size();) {
        const char byte = capture[at];
        if (byte == '\n') {
            rows.emplace_back();
            ++at;
        } else if (byte == '\033' && at + 1 < capture.size() && capture[at + 1] == '[') {
            const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", at + 2);
            if (end == std::string::npos) {
                break;
            }
            if (capture[end] == 'm') {
                applySgr(capture.substr(at + 2, end - at - 2), pen);
            }
            at = end + 1;
        } else {
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(byte);
            if (lead >= 0xF0) {
                length = 4;
            } else if (lead >= 0xE0) {
                length = 3;
            } else if (lead >= 0xC0) {
                length = 2;
            }
            rows.back().text += capture.substr(at, length);
            rows.back().pens.push_back(pen);
            at += length;
        }
    }
    for (PaneRow& row : rows) {
        while (!row.text.empty() && row.text.back() == ' ') {
            row.text.pop_back();
            row.pens.pop_back();
        }
    }
    return rows;
}

inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        pclose(pipe);
    }
    return output;
}

inline std::string withoutTrailingBlanks(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

inline std::string ruleGlyphs() {
    std::string rule;
    for (int count = 0; count < 79; ++count) {
        rule += "\u2550";
    }
    return rule;
}

struct ExpectedRow {
    int row;
    std::string text;
    int foreground;
    bool blink;
};

// The four rows of the banner, as the pane shows them.
inline std::vector<ExpectedRow> bannerRows() {
    const std::string rule = ruleGlyphs();
    return {{1, rule, 92, false},
            {2, std::string(transcriptText::title), 93, false},
            {3, std::string(transcriptText::notice), 94, false},
            {4, rule, 92, false}};
}

// The rows 1 to 17 of a successful run, as the pane shows them.
inline std::vector<ExpectedRow> fullTranscriptRows() {
    std::vector<ExpectedRow> rows = bannerRows();
    rows.push_back({5, std::string(transcriptText::progress), 93, true});
    rows.push_back({6, "", 0, false});
    rows.push_back({7, std::string(transcriptText::created), 97, false});
    for (int row = 8; row <= 11; ++row) {
        rows.push_back({row, "", 0, false});
    }
    for (int line = 0; line < 5; ++line) {
        rows.push_back({12 + line, std::string(transcriptText::thankYou[line]), 97, false});
    }
    rows.push_back({17, "", 0, false});
    return rows;
}

// How the program is started within the pane shell's job.
enum class Launch {
    direct,         // the job's only process
    wrapperScript,  // by a script that goes on after it, as an event script or a menu does
    subshell,       // in "( talmerix; ... )"
};

// How the pane's shell runs the program.
struct PaneRun {
    // Job control in the pane's shell: when the program stops, the shell notes its settings
    // in stty.stopped, prints STOPPED, touches "stopped" and continues the program in the
    // foreground once the test touches "go".
    bool stopAndContinue = false;
    // After the program, whatever the terminal still holds for the shell goes to "leftover".
    bool readLeftover = false;
    // After the program, the shell reads one line, as typed, into "line".
    bool readLine = false;
    // A command the program is started through, such as a tracer; only with Launch::direct.
    std::string startedBy = {};
    // With stopAndContinue: the shell clears the screen while the program is stopped; with
    // stopThenBackground, while it runs in the background.
    bool clearWhenStopped = false;
    // Ctrl-Z, then bg once the test touches "go", then fg once it touches "fg".
    bool stopThenBackground = false;
    // The program's standard output on this terminal instead of the pane's.
    std::string outputTerminal = {};
    // The program's standard output piped into this command, which writes on the pane.
    std::string pipeTo = {};
    int rows = paneRows;
    // Started in the background of a job-control shell's job, once that job has ended, so that
    // the program's process group is orphaned: no stop or continue ever reaches it.
    bool orphanedInBackground = false;
    // With orphanedInBackground: SIGTTOU ignored, as a parent's trap "" TTOU leaves it.
    bool ttouIgnored = false;
    Launch launch = Launch::direct;
    // The pane's shell; bash continues a job with fg only when it saw the job stop, and
    // writes its notices of stopped jobs on the pane.
    std::string shell = "sh";
    // The shell writes HERE where the program left the cursor, before AFTER.
    bool markCursor = false;
};

// The real program in a detached tmux pane of 80 by 25 on a private server. After the
// program the pane's shell prints AFTER on a fresh line, to show the pen left behind.
class TmuxRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "tmux is not installed";
        }
        server_ = serverName();
    }
    void TearDown() override {
        if (!server_.empty()) {
            endServer();
        }
    }

    // Ends the pane's server and moves on to a new one for the next startRun: a server that
    // is still going away may take the next session's command and drop it.
    void endServer() {
        tmux("kill-server");
        // The server leaves its socket behind.
        const char* folder = std::getenv("TMUX_TMPDIR");
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(folder != nullptr ? folder : "/tmp") /
                                    ("tmux-" + std::to_string(getuid())) / server_,
                                ignored);
        server_ = serverName();
    }

    std::string tmux(const std::string& arguments) const {
        return commandOutput("tmux -L " + server_ + " -f /dev/null " + arguments + " 2>/dev/null");
    }

    // The pane's shell notes its terminal settings in stty.before and stty.after, around
    // the program.
    void startRun(const PaneRun& run = {}) {
        std::ofstream script(folder_ / "run.sh");
        script << "cd '" << folder_.path().string() << "'\n";
        if (!interpreter_.empty()) {
            script << "export COMSPEC='" << interpreter_ << "'\n";
        }
        script << "stty -a > stty.before\n";
        if (run.stopAndContinue || run.stopThenBackground) {
            script << "set -m\n";
        }
        // The pane's shell reports a killed job on its standard error; the program keeps its own.
        // bash hands the terminal to its jobs through its standard error, so it keeps it.
        script << (run.shell == "bash" ? "exec 3>&2\n" : "exec 3>&2 2>/dev/null\n");
        if (run.orphanedInBackground) {
            script << "set -m\n"
                   << "sh -c '" << (run.ttouIgnored ? "trap \"\" TTOU; " : "")
                   << "(while kill -0 $$ 2>/dev/null; do sleep 0.01; done; "
                      "exec \"$0\" 2>&3 3>&-) & echo $! > pid' '"
                   << TALMERIX_BINARY << "'\n"
                   << "while kill -0 \"$(cat pid)\"; do sleep 0.02; done";
        } else if (run.launch == Launch::wrapperScript) {
            script << "sh -c '\"$0\" 2>&3 3>&-; echo $? > inner' '" << TALMERIX_BINARY << "'";
        } else if (run.launch == Launch::subshell) {
            script << "( '" << TALMERIX_BINARY << "' 2>&3 3>&-; echo $? > inner )";
        } else {
            script << "sh -c 'echo $$ > pid; exec " << run.startedBy << " \"$0\" 2>&3 3>&-' '"
                   << TALMERIX_BINARY << "'";
        }
        if (!run.outputTerminal.empty()) {
            script << " > '" << run.outputTerminal << "'";
        }
        if (!run.pipeTo.empty()) {
            script << " | " << run.pipeTo;
        }
        script << "\n";
        if (run.stopThenBackground) {
            script << "touch stopped\n"
                   << "while [ ! -e go ]; do sleep 0.02; done\n"
                   << "bg >/dev/null\n"
                   << (run.clearWhenStopped ? "printf '\\033[H\\033[2J'\n" : "")
                   << "printf 'SHELL'\n"
                   << "touch backgrounded\n"
                   << "while [ ! -e fg ]; do sleep 0.02; done\n"
                   << "fg >/dev/null\n";
        }
        if (run.stopAndContinue) {
            script << "stty -a > stty.stopped\n"
                   << (run.clearWhenStopped ? "printf '\\033[H\\033[2J'\n" : "")
                   << "printf 'STOPPED'\n"
                   << "touch stopped\n"
                   << "while [ ! -e go ]; do sleep 0.02; done\n"
                   << "fg >/dev/null\n";
        }
        script << "echo $? > status\n"
               << "stty -a > stty.after\n";
        if (run.readLeftover) {
            script << "stty -icanon min 0 time 3; dd bs=64 count=1 2>/dev/null > leftover\n";
        }
        if (run.readLine) {
            script << "IFS= read -r line; printf '%s' \"$line\" > line\n";
        }
        if (run.markCursor) {
            script << "printf 'HERE'\n";
        }
        script << "printf '\\r\\nAFTER'\n"
               << "touch done\n"
               << "exec sleep 600\n";
        script.close();
        tmux("new-session -d -x " + std::to_string(paneColumns) + " -y " +
             std::to_string(run.rows) + " '" + run.shell + " " + (folder_ / "run.sh").string() +
             "'");
    }

    // An interpreter for the run: a shell script run with the command as $2. Whatever it does
    // not stop by itself ends by handing the command on to talmerix-cmd.
    void useInterpreterScript(const std::string& body) {
        std::string script = "#!/bin/sh\n" + body + "\n";
#ifdef TALMERIX_CMD_BINARY
        script += "exec '" + std::string(TALMERIX_CMD_BINARY) + "' \"$@\"\n";
#endif
        folder_.writeFile("INTERP", script);
        chmod((folder_ / "INTERP").c_str(), 0755);
        interpreter_ = (folder_ / "INTERP").string();
    }

    // "upper lower" rows of the scroll region, 0-based as tmux gives them.
    std::string scrollRegion() const {
        return tmux("display -p '#{scroll_region_upper} #{scroll_region_lower}'");
    }
    bool cursorShown() const {
        return tmux("display -p '#{cursor_flag}'") == "1\n";
    }

    // The program's exit status as the pane's shell saw it: 128 plus the signal that ended it.
    std::string exitStatus() const {
        return folder_.readFile("status");
    }

    bool waitFor(const std::function<bool()>& condition) const {
        const auto deadline = std::chrono::steady_clock::now() + runTimeLimit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::vector<PaneRow> paneRowsNow() const {
        auto rows = parseCapture(tmux("capture-pane -p -e"));
        rows.resize(paneRows);
        return rows;
    }

    // The background of every cell is black (40), or one of the backgrounds given.
    void expectRows(const std::vector<PaneRow>& pane, const std::vector<ExpectedRow>& rows,
                    const std::vector<int>& backgrounds = {40}) {
        for (const ExpectedRow& expected : rows) {
            SCOPED_TRACE("row " + std::to_string(expected.row));
            const PaneRow& row = pane[static_cast<std::size_t>(expected.row - 1)];
            EXPECT_EQ(row.text, withoutTrailingBlanks(expected.text));
            for (const Pen& pen : row.pens) {
                EXPECT_EQ(pen.foreground, expected.foreground);
                EXPECT_NE(std::find(backgrounds.begin(), backgrounds.end(), pen.background),
                          backgrounds.end())
                    << "background " << pen.background;
                EXPECT_EQ(pen.blink, expected.blink);
                if (pen.foreground != expected.foreground || pen.blink != expected.blink) {
                    break;
                }
            }
        }
    }

    // The state the program must leave behind however it ended.
    void expectTerminalReset(const std::vector<PaneRow>& pane) {
        EXPECT_TRUE(cursorShown()) << "cursor hidden";
        EXPECT_EQ(scrollRegion(), "0 24\n");
        EXPECT_EQ(folder_.readFile("stty.after"), folder_.readFile("stty.before"))
            << "terminal settings not put back";
        bool found = false;
        for (const PaneRow& row : pane) {
            if (row.text == "AFTER") {
                found = true;
                for (const Pen& pen : row.pens) {
                    EXPECT_EQ(pen.foreground, 39);
                    EXPECT_EQ(pen.background, 49);
                    EXPECT_FALSE(pen.blink);
                }
            }
        }
        EXPECT_TRUE(found) << "no AFTER line";
    }

    TempFolder folder_{"talmerix-tmux"};
    // What COMSPEC names for the run; set before startRun to use another interpreter.
#ifdef TALMERIX_CMD_BINARY
    std::string interpreter_ = TALMERIX_CMD_BINARY;
#else
    std::string interpreter_;
#endif
    std::string serverName() {
        return "talmerix-test-" + std::to_string(getpid()) + "-" + std::to_string(++servers_);
    }

    std::string server_;
    int servers_ = 0;
};

}  // namespace talmerix

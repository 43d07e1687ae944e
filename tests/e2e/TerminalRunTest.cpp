#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "ProgramRun.h"
#include "RunChecks.h"
#include "console/ConsoleTranscript.h"
#include "console/TerminalRenderer.h"
#include "fakes/TempFolder.h"
#include "helpers/CaseName.h"
#include "helpers/Latin1Locale.h"

namespace talmerix {
namespace {

constexpr std::string_view cursorRequest = "\033[6n";
constexpr std::string_view cursorShown = "\033[?25h";

// The run on a terminal, with an interpreter that takes a moment before each command, so that
// the terminal can act while it runs.
ProgramRequest slowInterpreterRun(const TempFolder& folder, bool cooked) {
    folder.writeFile(nodelistName, sampleNodelist());
    folder.writeFile(
        "INTERP", std::string("#!/bin/sh\nsleep 0.2\nexec '") + TALMERIX_CMD_BINARY + "' \"$@\"\n");
    chmod((folder / "INTERP").c_str(), 0755);
    ProgramRequest request = talmerixRequest(folder.path());
    request.environment = {"COMSPEC=" + (folder / "INTERP").string(), "PATH=/usr/bin:/bin"};
    request.outputOnTerminal = true;
    request.terminalCooked = cooked;
    return request;
}

// A signal while the terminal is handed over to the staging copy, on a terminal with line
// editing and signal keys on. SIGINT and SIGQUIT belong to the interpreter then.
class SignalAroundCommandTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalAroundCommandTest, TerminalSettingsArePutBack) {
    const int signalNumber = GetParam();
    TempFolder folder("talmerix-signal");
    ProgramRequest request = slowInterpreterRun(folder, true);
    bool signalled = false;
    request.onTerminalOutput = [&](const std::string& output, pid_t program, int) {
        if (!signalled && output.find(cursorShown) != std::string::npos) {
            signalled = true;
            kill(program, signalNumber);
        }
    };
    const ProgramResult result = runProgram(request);
    ASSERT_TRUE(signalled) << "the cursor was never shown for the command";
    EXPECT_EQ(result.endingSignal, signalNumber);
    EXPECT_TRUE(result.terminalSettingsKept) << "echo, line editing or signal keys left off";
    EXPECT_NE(result.output.find(terminalResetSequence, result.output.find(cursorShown)),
              std::string::npos)
        << "cursor, colours and scroll region not given back";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAroundCommandTest, ::testing::Values(SIGTERM, SIGHUP),
                         SignalName());

// A terminal that answers a cursor query late or never, and sends cursor reports nobody asked
// for: the run asks nothing, and the closing block stands on row 7 as the model has it.
TEST(UnansweringTerminalTest, RunAsksNothingAndKeepsTheRowMap) {
    TempFolder folder("talmerix-late");
    ProgramRequest request = slowInterpreterRun(folder, false);
    bool reported = false;
    request.onTerminalOutput = [&](const std::string& output, pid_t, int terminal) {
        if (!reported && output.find(cursorShown) != std::string::npos) {
            reported = true;
            constexpr std::string_view strayReport = "\033[20;1R";
            ASSERT_EQ(write(terminal, strayReport.data(), strayReport.size()),
                      static_cast<ssize_t>(strayReport.size()));
        }
    };
    const ProgramResult result = runProgram(request);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(result.exited && result.exitStatus == 0);
    EXPECT_EQ(result.output.find(cursorRequest), std::string::npos) << "a cursor query was sent";
    const std::size_t created = result.output.find(transcriptText::created);
    ASSERT_NE(created, std::string::npos);
    const std::size_t move = result.output.rfind("\033[", result.output.rfind('H', created));
    EXPECT_EQ(result.output.substr(move, result.output.find('H', move) + 1 - move), "\033[7;1H")
        << "the closing block moved";
}

// NO_COLOR keeps the layout and sends no SGR but the reset; TERM=dumb gets the transcript
// as a file does: its bytes with CR LF, no escape sequence at all.
TEST(TerminalConventionsTest, NoColourAndDumbTerminal) {
    const auto runWith = [](const std::string& setting) {
        TempFolder folder("talmerix-convention");
        folder.writeFile(nodelistName, sampleNodelist());
        ProgramRequest request = talmerixRequest(folder.path());
        request.environment.push_back(setting);
        request.outputOnTerminal = true;
        const ProgramResult result = runProgram(request);
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << setting;
        return result.output;
    };
    const std::string plain = runWith("NO_COLOR=1");
    for (auto at = plain.find('m'); at != std::string::npos; at = plain.find('m', at + 1)) {
        const std::size_t lead = plain.rfind("\033[", at);
        if (lead != std::string::npos && plain.find_first_not_of("0123456789;", lead + 2) == at) {
            EXPECT_EQ(plain.substr(lead, at + 1 - lead), "\033[0m");
        }
    }
    EXPECT_NE(plain.find("\033[5;1HCreating"), std::string::npos) << "the layout changed";

    const std::string dumb = runWith("TERM=dumb");
    EXPECT_EQ(dumb.find('\033'), std::string::npos) << "an escape sequence reached a dumb terminal";
    EXPECT_NE(dumb.find(std::string(transcriptText::title) + "\r\n"), std::string::npos);
}

struct EncodingCase {
    const char* name;
    std::string term;
    bool latin1;  // an ISO-8859-1 locale, else the one below
    std::string rule;
    std::string lcAll = "C.UTF-8";
};

void PrintTo(const EncodingCase& encoding, std::ostream* out) {
    *out << encoding.name;
}

class TerminalEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// The rule rows reach a terminal in characters it shows: UTF-8 in a UTF-8 locale, a look-alike
// where the locale's set has no double line; never a byte an 8-bit terminal takes as a C1
// control code, and never the code page's own bytes, which files and pipes keep. The C and
// POSIX locales count as UTF-8, which most terminals reached with no locale set take.
TEST_P(TerminalEncodingTest, RuleRowsInTheTerminalsCharacters) {
    const EncodingCase& encoding = GetParam();
    const Latin1Locale& latin1 = Latin1Locale::instance();
    if (encoding.latin1 && !latin1.available()) {
        GTEST_SKIP() << "this machine cannot make an ISO-8859-1 locale (localedef, locales)";
    }
    TempFolder folder("talmerix-encoding");
    folder.writeFile(nodelistName, sampleNodelist());
    ProgramRequest request = talmerixRequest(folder.path());
    request.environment.push_back("TERM=" + encoding.term);
    if (encoding.latin1) {
        request.environment.push_back(latin1.locpathEntry());
        request.environment.push_back(latin1.lcAllEntry());
    } else {
        request.environment.push_back("LC_ALL=" + encoding.lcAll);
    }
    request.outputOnTerminal = true;
    const ProgramResult result = runProgram(request);
    EXPECT_TRUE(result.exited && result.exitStatus == 0);
    std::string rule;
    for (int count = 0; count < 79; ++count) {
        rule += encoding.rule;
    }
    EXPECT_NE(result.output.find(rule), std::string::npos)
        << "no rule row as the terminal shows it";
    if (encoding.latin1) {
        for (const char byte : result.output) {
            const auto value = static_cast<unsigned char>(byte);
            ASSERT_FALSE(value >= 0x80 && value <= 0x9F) << "C1 control code " << int{value};
        }
    }
    EXPECT_EQ(folder.readFile(listingName), sampleListing());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TerminalEncodingTest,
    ::testing::Values(EncodingCase{"DumbTerminalInUtf8", "dumb", false, "\u2550"},
                      EncodingCase{"DumbTerminalInLatin1", "dumb", true, "="},
                      EncodingCase{"Latin1Terminal", "xterm", true, "="},
                      EncodingCase{"CLocale", "xterm", false, "\u2550", "C"},
                      EncodingCase{"PosixLocale", "xterm", false, "\u2550", "POSIX"}),
    CaseName());

// A window far larger than any screen model needs: the run costs what the cap costs and
// writes the same listing.
TEST(HugeWindowTest, RunIsCappedInMemoryAndWritesTheSameListing) {
    const auto runOn = [](unsigned short columns, unsigned short rows) {
        TempFolder folder("talmerix-window");
        folder.writeFile(nodelistName, sampleNodelist());
        ProgramRequest request = talmerixRequest(folder.path());
        request.outputOnTerminal = true;
        request.terminalSize = std::pair{columns, rows};
        const ProgramResult result = runProgram(request);
        EXPECT_TRUE(result.exited && result.exitStatus == 0) << columns << " by " << rows;
        EXPECT_EQ(folder.readFile(listingName), sampleListing()) << columns << " by " << rows;
        return result.peakResidentKilobytes;
    };
    constexpr long slackKilobytes = 2048;
    const long capped = runOn(2048, 2048);
    const long huge = runOn(65535, 65535);
    EXPECT_LE(huge, capped + slackKilobytes);
}

}  // namespace
}  // namespace talmerix

#pragma once

#include <string>
#include <vector>

#include "platform/ProcessStarter.h"

namespace talmerix {

// The command line CreateProcessW gets: the program's path in quotes, then every further
// argument as it is, each after one blank. The started program parses its own command line,
// so nothing in the arguments is quoted or escaped.
std::wstring commandLineOf(const std::vector<std::string>& arguments);

// The environment block CreateProcessW takes: each string ended by a zero, one more zero
// after the last.
std::wstring environmentBlockOf(const std::vector<std::string>& environment);

// Starts programs with CreateProcessW in this console, standard input and output inherited and
// standard error on NUL, and waits for their end. While the program runs, Ctrl-C and Ctrl-Break are
// ignored here and reach only the started program; one that they end counts as ended by a signal.
class WindowsProcessStarter final : public ProcessStarter {
public:
    StartOutcome runAndWait(const std::string& path, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) override;
    // The current folder against what cmd.exe can work in (StagingFolderRule.h).
    std::string folderProblem(const std::string& path, std::string_view fileName) override;
    std::string startFailureReason() const override { return failureReason_; }

private:
    std::string failureReason_;
};

// The system's own command interpreter: cmd.exe in the system folder, a full path.
std::string interpreterInSystemFolder();

}  // namespace talmerix

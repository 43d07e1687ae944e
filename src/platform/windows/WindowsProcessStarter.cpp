#include "platform/windows/WindowsProcessStarter.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/windows/InterpreterSearch.h"
#include "platform/windows/StagingFolderRule.h"
#include "platform/windows/SystemReason.h"
#include "platform/windows/WideText.h"

namespace talmerix {

namespace {

constexpr std::wstring_view interpreterFile = L"\\cmd.exe";

// Handler routines are not inherited, so the started program keeps the default reaction to
// Ctrl-C, unlike with the process-wide ignore flag.
BOOL WINAPI ignoreInterrupt(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

class InterruptsIgnored {
public:
    InterruptsIgnored() { SetConsoleCtrlHandler(ignoreInterrupt, TRUE); }
    ~InterruptsIgnored() { SetConsoleCtrlHandler(ignoreInterrupt, FALSE); }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
};

// An inheritable handle on the null device for the started program's standard error: the
// interpreter writes its messages there, where the command's ">NUL" does not reach.
class NullDevice {
public:
    NullDevice() {
        // Handles are not inheritable by default; without bInheritHandle the started program could
        // not use this one.
        SECURITY_ATTRIBUTES inherited{};
        inherited.nLength = sizeof inherited;
        inherited.bInheritHandle = TRUE;
        handle_ = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, 0, nullptr);
    }
    ~NullDevice() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_;
};

bool isLackOfMemory(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

// The value of PATH in the environment given to the started program; names in any case.
std::optional<std::string> pathIn(const std::vector<std::string>& environment) {
    constexpr std::string_view name = "PATH=";
    const auto sameLetter = [](char one, char other) {
        return (one >= 'a' && one <= 'z' ? one - 'a' + 'A' : one) == other;
    };
    for (const std::string& entry : environment) {
        if (entry.size() >= name.size() &&
            std::equal(name.begin(), name.end(), entry.begin(),
                       [&](char wanted, char byte) { return sameLetter(byte, wanted); })) {
            return entry.substr(name.size());
        }
    }
    return std::nullopt;
}

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widened(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// For the arguments C:\X.EXE, /C and DIR the line is "C:\X.EXE" /C DIR, with only the path in
// quotes. An empty list gives an empty line.
std::wstring commandLineOf(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index == 0) {
            line += L'"' + widened(arguments[index]) + L'"';
        } else {
            line += L' ' + widened(arguments[index]);
        }
    }
    return line;
}

std::wstring environmentBlockOf(const std::vector<std::string>& environment) {
    std::wstring block;
    for (const std::string& entry : environment) {
        block += widened(entry);
        block += L'\0';
    }
    // An empty block still needs two zeros: one here and the closing one below. A single entry
    // "A=1" gives A=1 and two zeros, five units in all.
    if (environment.empty()) {
        block += L'\0';
    }
    block += L'\0';
    return block;
}

StartOutcome WindowsProcessStarter::runAndWait(const std::string& path,
                                               const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment,
                                               const WaitInterruption& /*interruption*/) {
    failureReason_.clear();
    // CreateProcessW would complete a bare name from the current folder only.
    std::string located = path;
    if (isBareName(path)) {
        const std::optional<std::string> pathValue = pathIn(environment);
        std::optional<std::string> found =
            pathValue ? searchedOnPath(path, *pathValue, isFile) : std::nullopt;
        if (!found) {
            failureReason_ = notFoundOnPathReason(path, pathValue.has_value());
            return StartOutcome::failed;
        }
        located = std::move(*found);
    }
    const std::wstring program = widened(located);
    std::wstring commandLine = commandLineOf(arguments);
    std::wstring block = environmentBlockOf(environment);
    const NullDevice nullDevice;
    if (nullDevice.handle() == INVALID_HANDLE_VALUE) {
        failureReason_ = systemReason(GetLastError());
        return StartOutcome::failed;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = nullDevice.handle();
    PROCESS_INFORMATION started{};

    const InterruptsIgnored ignored;
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup,
                       &started) == 0) {
        const DWORD error = GetLastError();
        failureReason_ = systemReason(error);
        return isLackOfMemory(error) ? StartOutcome::noMemory : StartOutcome::failed;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(started.hProcess, &exitCode);
    CloseHandle(started.hProcess);
    return exitCode == STATUS_CONTROL_C_EXIT ? StartOutcome::endedBySignal : StartOutcome::ended;
}

std::string WindowsProcessStarter::folderProblem(const std::string& path,
                                                 std::string_view fileName) {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    const DWORD written = length == 0 ? 0 : GetCurrentDirectoryW(length, folder.data());
    // A folder the system cannot name now shows itself to the run's own calls.
    if (written == 0 || written >= length) {
        return {};
    }
    folder.resize(written);
    return stagingFolderProblem(folder, path, fileName);
}

std::string interpreterInSystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means folder holds no path. The result is then empty.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return narrowed(std::wstring(folder, length) + std::wstring(interpreterFile));
}

}  // namespace talmerix

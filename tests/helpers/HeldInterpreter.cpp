// A stand-in command interpreter for whole-binary tests under Windows, which holds a run in
// its staging copy. The folder that TALMERIX_HOLD names carries the marks: when "end-caller"
// is there, the program that started this one is ended first, as a user ends that program
// alone; then "held" is written, holding the short name of the current folder, and once "go"
// appears the command is handed on to the system's cmd.exe; "done" is written when it has
// ended. After a minute without "go" it gives up, so no test is left waiting.
#include <windows.h>
// After windows.h, which it builds on.
#include <tlhelp32.h>

#include <string>

namespace {

constexpr DWORD pollMilliseconds = 10;
constexpr DWORD givingUpMilliseconds = 60000;

std::wstring holdFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TALMERIX_HOLD", folder, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

bool marked(const std::wstring& folder, const wchar_t* mark) {
    return GetFileAttributesW((folder + L"\\" + mark).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whole or not at all: written beside, then renamed.
bool writeMark(const std::wstring& folder, const wchar_t* mark, const std::string& content) {
    const std::wstring path = folder + L"\\" + mark;
    const std::wstring part = path + L".part";
    const HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool done = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                                nullptr) != 0 &&
                      written == content.size();
    CloseHandle(file);
    return done && MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

DWORD parentProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more != 0;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

bool endCaller() {
    const HANDLE caller = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parentProcessId());
    if (caller == nullptr) {
        return false;
    }
    const bool ended = TerminateProcess(caller, 1) != 0 &&
                       WaitForSingleObject(caller, givingUpMilliseconds) == WAIT_OBJECT_0;
    CloseHandle(caller);
    return ended;
}

std::string shortNameOfCurrentFolder() {
    wchar_t folder[MAX_PATH];
    wchar_t shortName[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    const DWORD shortLength =
        length == 0 || length >= MAX_PATH ? 0 : GetShortPathNameW(folder, shortName, MAX_PATH);
    if (shortLength == 0 || shortLength >= MAX_PATH) {
        return {};
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, shortName, static_cast<int>(shortLength),
                                          nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, shortName, static_cast<int>(shortLength), text.data(), bytes,
                        nullptr, nullptr);
    return text;
}

bool awaitGo(const std::wstring& folder) {
    for (DWORD waited = 0; waited < givingUpMilliseconds; waited += pollMilliseconds) {
        if (marked(folder, L"go")) {
            return true;
        }
        Sleep(pollMilliseconds);
    }
    return false;
}

// This program's command line with cmd.exe of the system folder in place of its own name.
std::wstring commandLineForCmd() {
    const std::wstring own = GetCommandLineW();
    std::size_t end = 0;
    if (!own.empty() && own.front() == L'"') {
        end = own.find(L'"', 1);
        end = end == std::wstring::npos ? own.size() : end + 1;
    } else {
        end = own.find(L' ');
        end = end == std::wstring::npos ? own.size() : end;
    }
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return L"\"" + std::wstring(system, length) + L"\\cmd.exe\"" + own.substr(end);
}

DWORD runCmd() {
    std::wstring commandLine = commandLineForCmd();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started) == 0) {
        return 127;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    return status;
}

}  // namespace

int main() {
    const std::wstring folder = holdFolder();
    if (folder.empty()) {
        return 2;
    }
    if (marked(folder, L"end-caller") && !endCaller()) {
        return 3;
    }
    if (!writeMark(folder, L"held", shortNameOfCurrentFolder()) || !awaitGo(folder)) {
        return 4;
    }
    const DWORD status = runCmd();
    writeMark(folder, L"done", {});
    return static_cast<int>(status);
}

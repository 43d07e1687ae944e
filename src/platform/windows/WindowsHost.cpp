#include <windows.h>

#include <string>

#include "platform/Host.h"
#include "platform/windows/SystemReason.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsClock.h"
#include "platform/windows/WindowsFileSystem.h"
#include "platform/windows/WindowsFolderLock.h"
#include "platform/windows/WindowsProcessStarter.h"
#include "platform/windows/WindowsStandardStreams.h"
#include "platform/windows/WindowsTerminal.h"
#include "platform/windows/WindowsTerminalGuard.h"

namespace talmerix {

namespace {

// The command line as the system's own rules split it, in UTF-16 and so in any code page.
std::vector<std::string> commandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return arguments;
    }
    // Word 0 is the program's own name, so the arguments start at 1.
    for (int index = 1; index < count; ++index) {
        arguments.push_back(narrowed(words[index]));
    }
    LocalFree(words);
    return arguments;
}

std::vector<std::string> environmentStrings() {
    std::vector<std::string> strings;
    wchar_t* const block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return strings;
    }
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        strings.push_back(narrowed(entry));
    }
    FreeEnvironmentStringsW(block);
    return strings;
}

// Through UTF-16, so a folder name in any script is entered as typed.
std::string enterFolder(const std::string& path) {
    if (SetCurrentDirectoryW(widened(path).c_str()) != 0) {
        return {};
    }
    return systemReason(GetLastError());
}

std::string currentFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    if (length == 0 || length >= size) {
        return {};
    }
    folder.resize(length);
    return narrowed(folder);
}

}  // namespace

int runOnHost(int, char**, int (*program)(Host& host)) {
    WindowsStandardStreams streams;
    WindowsFileSystem files;
    WindowsFolderLock folderLock;
    WindowsClock clock;
    WindowsTerminal terminal;
    WindowsTerminalGuard terminalGuard;
    WindowsProcessStarter processes;
    Host host{
        .arguments = commandLineArguments(),
        .environment = environmentStrings(),
        .environmentNames = EnvironmentNames::anyCase,
        .fallbackInterpreter = &interpreterInSystemFolder,
        .enterFolder = &enterFolder,
        .currentFolder = &currentFolder,
        .files = files,
        .folderLock = folderLock,
        .clock = clock,
        .streams = streams,
        .terminal = terminal,
        .terminalGuard = terminalGuard,
        .processes = processes,
    };
    return program(host);
}

}  // namespace talmerix

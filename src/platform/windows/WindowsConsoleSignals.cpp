#include <windows.h>

#include "console/TerminalRenderer.h"
#include "console/TerminalSignals.h"

namespace talmerix {

namespace {

bool installed = false;

// Runs on a thread of its own; returning FALSE lets the system's handler end the process.
BOOL WINAPI resetTerminalAndEnd(DWORD) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), terminalResetSequence.data(),
              static_cast<DWORD>(terminalResetSequence.size()), &written, nullptr);
    return FALSE;
}

}  // namespace

void installTerminalSignals(int) {
    if (!installed) {
        installed = SetConsoleCtrlHandler(resetTerminalAndEnd, TRUE) != 0;
    }
}

void removeTerminalSignals() {
    if (installed) {
        SetConsoleCtrlHandler(resetTerminalAndEnd, FALSE);
        installed = false;
    }
}

}  // namespace talmerix

/*
 * Picks the key press that ends a key wait out of console input records, and derives the input
 * mode for that wait.
 */
#include "platform/windows/ConsoleKeyPress.h"

namespace talmerix {

namespace {

bool modifierOrLock(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool answersKeyWait(const INPUT_RECORD& record) {
    // Event is a union: KeyEvent may be read only once EventType says KEY_EVENT.
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           !modifierOrLock(record.Event.KeyEvent.wVirtualKeyCode);
}

DWORD keyWaitInputMode(DWORD found) {
    // Only clears bits, so other flags stay as found: 0x1F7 becomes 0x1F0.
    return found & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_ECHO_INPUT |
                                       ENABLE_LINE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
}

}  // namespace talmerix

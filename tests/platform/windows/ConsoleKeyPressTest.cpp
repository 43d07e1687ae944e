#include "platform/windows/ConsoleKeyPress.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace talmerix {
namespace {

INPUT_RECORD keyEvent(WORD key, bool down, wchar_t character = 0, DWORD modifiers = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = modifiers;
    return record;
}

// Alt-x, Shift-A and Ctrl-C come as the modifier's key-down first: the key with it answers,
// the modifier alone does not, and neither do key-ups or other events.
TEST(ConsoleKeyPressTest, OnlyTheKeyDownOfAKeyBeyondTheModifiersAnswers) {
    struct Case {
        const char* name;
        INPUT_RECORD record;
        bool answers;
    };
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    const Case cases[] = {
        {"letter", keyEvent('K', true, L'k'), true},
        {"Esc", keyEvent(VK_ESCAPE, true, L'\x1b'), true},
        {"arrow up", keyEvent(VK_UP, true), true},
        {"function key 5", keyEvent(VK_F5, true), true},
        {"x with Alt", keyEvent('X', true, L'x', LEFT_ALT_PRESSED), true},
        {"C with Ctrl", keyEvent('C', true, L'\x03', LEFT_CTRL_PRESSED), true},
        {"Alt down", keyEvent(VK_MENU, true, 0, LEFT_ALT_PRESSED), false},
        {"Shift down", keyEvent(VK_SHIFT, true, 0, SHIFT_PRESSED), false},
        {"Ctrl down", keyEvent(VK_CONTROL, true, 0, LEFT_CTRL_PRESSED), false},
        {"Windows key down", keyEvent(VK_LWIN, true), false},
        {"Caps Lock down", keyEvent(VK_CAPITAL, true), false},
        {"letter up", keyEvent('K', false, L'k'), false},
        {"window resize", resize, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(answersKeyWait(test.record), test.answers) << test.name;
    }
}

// With VT input on, an arrow would come as Esc, [ and A, three key events, and the key wait
// would leave two of them for the shell.
TEST(ConsoleKeyPressTest, KeyWaitModeReadsKeysAsEventsWithoutEchoOrLineEditing) {
    const DWORD found = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                        ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT;
    EXPECT_EQ(keyWaitInputMode(found),
              static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
}

}  // namespace
}  // namespace talmerix

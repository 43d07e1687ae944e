#pragma once

#include <windows.h>

namespace talmerix {

// Whether a console input record is the key press that answers a key wait: the key-down of
// a key other than Shift, Ctrl, Alt, a Windows key or a lock key. Those go down before the key
// they change, so answering on them would leave that key for the shell.
bool answersKeyWait(const INPUT_RECORD& record);

// The console input mode for a key wait, from the mode found: no echo and no line editing,
// Ctrl-C as a key, and each key press as one key event rather than the bytes of a VT sequence.
DWORD keyWaitInputMode(DWORD found);

}  // namespace talmerix

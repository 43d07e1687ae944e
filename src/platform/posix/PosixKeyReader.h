#pragma once

#include "platform/StandardStreams.h"

namespace talmerix {

// On the terminal at the descriptor: drops the keys typed so far and reads one key press,
// with echo and line editing off; Ctrl-C then counts as a key. The bytes that come with the
// first within a few tens of milliseconds are taken as far as they belong to the same press
// (KeyPressShape); nothing more is read, so every key typed after it stays for the shell in
// the order typed. A signal handled before the key ends the wait. The terminal settings are
// put back as found; a descriptor that is no terminal answers at once.
KeyWait waitForFreshKeyPress(int terminal);

}  // namespace talmerix

#pragma once

namespace talmerix {

// While installed, SIGINT, SIGTERM, SIGHUP and SIGQUIT first write the terminal reset
// sequence to the descriptor and then end the process by the signal's default action.
// Signals the process ignores stay ignored. Installing again only changes the descriptor.
void installTerminalSignals(int terminalDescriptor);
// Puts back the actions found when the handlers were installed.
void removeTerminalSignals();

}  // namespace talmerix

#pragma once

namespace talmerix {

// Whether the system would stop this process's group at a stop from the terminal. It stops no
// orphaned group, one whose shell is gone and which nobody would ever continue, and a program
// there must not stop itself by other means. Costs a short-lived child process.
bool processGroupCanStop();

}  // namespace talmerix

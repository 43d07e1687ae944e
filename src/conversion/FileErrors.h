#pragma once

#include "platform/FileSystem.h"

namespace talmerix {

// The run-time error number that a failed file operation raises, by operation. Each takes a
// failure other than none.

// Opening the staging file for reading.
int nodelistOpenError(FileFailure failure);
// Opening an existing listing for writing; missing is handled by creating it.
int listingOpenError(FileFailure failure);
// Creating the listing after it was reported missing, or opening it again right after.
int listingCreateError(FileFailure failure);
// Reading the staging file.
int readError(FileFailure failure);
// Writing or cutting the listing, or closing either file. A short write (diskFull) gives
// "Disk full"; the writer closes the listing itself before raising it.
int writeError(FileFailure failure);

}  // namespace talmerix

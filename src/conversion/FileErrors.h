#pragma once

#include <string>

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

// The system's reason to name beside the error of a failed file operation, as the file
// system gave it for its last call: none for a missing file, which the message says already;
// for another account's link, that it belongs to another account.
std::string failureReasonOf(const FileSystem& files, FileFailure failure);

}  // namespace talmerix

#pragma once

// Every error the program raises: number, name, message text. Numbers 1 to 255 are numbered
// run-time errors, the only ones the error trap can take; from 256 up they are failures of
// the program's own machinery, never taken and reported by their message alone.
#define TALMERIX_RUN_ERRORS(ERROR)                            \
    ERROR(5, illegalFunctionCall, "Illegal function call")    \
    ERROR(6, overflow, "Overflow")                            \
    ERROR(7, outOfMemory, "Out of memory")                    \
    ERROR(13, typeMismatch, "Type mismatch")                  \
    ERROR(14, outOfStringSpace, "Out of string space")        \
    ERROR(25, deviceFault, "Device fault")                    \
    ERROR(52, badFileNameOrNumber, "Bad file name or number") \
    ERROR(53, fileNotFound, "File not found")                 \
    ERROR(57, deviceIoError, "Device I/O error")              \
    ERROR(61, diskFull, "Disk full")                          \
    ERROR(62, inputPastEndOfFile, "Input past end of file")   \
    ERROR(67, tooManyFiles, "Too many files")                 \
    ERROR(68, deviceUnavailable, "Device unavailable")        \
    ERROR(70, permissionDenied, "Permission denied")          \
    ERROR(71, diskNotReady, "Disk not ready")                 \
    ERROR(72, diskMediaError, "Disk-media error")             \
    ERROR(75, pathFileAccessError, "Path/File access error")  \
    ERROR(76, pathNotFound, "Path not found")                 \
    ERROR(256, systemOutOfMemory, "Out of memory")

namespace talmerix::errorNumber {

#define TALMERIX_ERROR_NUMBER(number, name, text) inline constexpr int name = number;
TALMERIX_RUN_ERRORS(TALMERIX_ERROR_NUMBER)
#undef TALMERIX_ERROR_NUMBER

inline constexpr int highestNumbered = 255;

}  // namespace talmerix::errorNumber

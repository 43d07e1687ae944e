#pragma once

namespace talmerix::errorNumber {

// Numbered run-time errors (1 to 255), the only ones the error trap can take.
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int typeMismatch = 13;
inline constexpr int outOfStringSpace = 14;
inline constexpr int deviceFault = 25;
inline constexpr int badFileNameOrNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEndOfFile = 62;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;

inline constexpr int highestNumbered = 255;

// Failures of the program's own machinery: never taken, reported by their message alone.
inline constexpr int systemOutOfMemory = 256;
inline constexpr int memoryArenaDamaged = 257;
inline constexpr int farHeapCorrupt = 258;

}  // namespace talmerix::errorNumber

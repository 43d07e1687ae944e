#include "errors/MessageTable.h"

#include <array>
#include <utility>

#include "errors/ErrorNumbers.h"

namespace talmerix {
namespace {

using namespace errorNumber;

constexpr std::array<std::pair<int, std::string_view>, 21> messages{{
    {illegalFunctionCall, "Illegal function call"},
    {overflow, "Overflow"},
    {outOfMemory, "Out of memory"},
    {typeMismatch, "Type mismatch"},
    {outOfStringSpace, "Out of string space"},
    {deviceFault, "Device fault"},
    {badFileNameOrNumber, "Bad file name or number"},
    {fileNotFound, "File not found"},
    {deviceIoError, "Device I/O error"},
    {diskFull, "Disk full"},
    {inputPastEndOfFile, "Input past end of file"},
    {tooManyFiles, "Too many files"},
    {deviceUnavailable, "Device unavailable"},
    {permissionDenied, "Permission denied"},
    {diskNotReady, "Disk not ready"},
    {diskMediaError, "Disk-media error"},
    {pathFileAccessError, "Path/File access error"},
    {pathNotFound, "Path not found"},
    {systemOutOfMemory, "Out of memory"},
    {memoryArenaDamaged, "DOS memory-arena error"},
    {farHeapCorrupt, "Far heap corrupt"},
}};

}  // namespace

std::string_view messageText(int number) {
    for (const auto& [known, text] : messages) {
        if (known == number) {
            return text;
        }
    }
    return reportText::unprintable;
}

bool isSystemFailure(int number) {
    return number > highestNumbered;
}

}  // namespace talmerix

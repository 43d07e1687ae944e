#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "platform/FileSystem.h"

namespace talmerix {

// The kind of call that returned a system's error code; a few codes mean different things for
// each (a full disk while creating means a full folder).
enum class Operation { open, create, read, write, close, remove };

// A row of a system's table from its error codes (errno, GetLastError) to the failure kinds.
template <typename Code>
struct FileErrorRow {
    Code error;
    std::optional<Operation> onlyFor;  // the row applies to this operation only, or to all
    FileFailure failure;
};

// Searched from the top; the first row that fits wins, and a code without a row is a failure
// of the disk.
template <typename Code, std::size_t rowCount>
FileFailure failureInTable(const std::array<FileErrorRow<Code>, rowCount>& table,
                           std::type_identity_t<Code> error, Operation operation) {
    for (const FileErrorRow<Code>& row : table) {
        if (row.error == error && (!row.onlyFor || *row.onlyFor == operation)) {
            return row.failure;
        }
    }
    return FileFailure::diskFailure;
}

}  // namespace talmerix

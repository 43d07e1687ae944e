#include "conversion/FileErrors.h"

#include <span>

#include "errors/ErrorNumbers.h"

namespace talmerix {
namespace {

struct FailureError {
    FileFailure failure;
    int number;
};

// What the platform's device failures raise during any file operation.
constexpr FailureError deviceErrors[] = {
    {FileFailure::sharingViolation, errorNumber::permissionDenied},
    {FileFailure::writeProtected, errorNumber::permissionDenied},
    {FileFailure::unknownUnit, errorNumber::deviceUnavailable},
    {FileFailure::writeFault, errorNumber::deviceFault},
    {FileFailure::driveNotReady, errorNumber::diskNotReady},
    {FileFailure::unknownMedium, errorNumber::diskMediaError},
    {FileFailure::diskFailure, errorNumber::deviceIoError},
};

// Opening either file; missing is left to the fallback of each.
constexpr FailureError openErrors[] = {
    {FileFailure::pathNotFound, errorNumber::pathNotFound},
    {FileFailure::accessDenied, errorNumber::pathFileAccessError},
    {FileFailure::foreignLink, errorNumber::pathFileAccessError},
    {FileFailure::noMemory, errorNumber::outOfMemory},
};

constexpr FailureError transferErrors[] = {
    {FileFailure::diskFull, errorNumber::diskFull},
};

// The operation's own rows come first, then the device failures, then the fallback.
int errorFor(FileFailure failure, std::span<const FailureError> ownErrors, int otherwise) {
    for (const auto& row : ownErrors) {
        if (row.failure == failure) {
            return row.number;
        }
    }
    for (const auto& row : deviceErrors) {
        if (row.failure == failure) {
            return row.number;
        }
    }
    return otherwise;
}

}  // namespace

int nodelistOpenError(FileFailure failure) {
    return errorFor(failure, openErrors, errorNumber::fileNotFound);
}

int listingOpenError(FileFailure failure) {
    return errorFor(failure, openErrors, errorNumber::tooManyFiles);
}

int listingCreateError(FileFailure failure) {
    // A file reported missing while it is being made, or right after, is not found.
    if (failure == FileFailure::missing) {
        return errorNumber::fileNotFound;
    }
    return listingOpenError(failure);
}

int readError(FileFailure failure) {
    return errorFor(failure, {}, errorNumber::pathFileAccessError);
}

int writeError(FileFailure failure) {
    return errorFor(failure, transferErrors, errorNumber::pathFileAccessError);
}

std::string failureReasonOf(const FileSystem& files, FileFailure failure) {
    if (failure == FileFailure::foreignLink) {
        return "a symbolic link that belongs to another account";
    }
    return failure == FileFailure::missing ? std::string() : files.lastFailureReason();
}

}  // namespace talmerix

/*
 * Compares what the file system says of the nodelist and of its staging copy, without reading
 * either. Another account's link is answered first, as a finding of its own, which
 * raiseNodelistForeignLink can turn into an error.
 */
#include "run/StagingCopyCheck.h"

#include <string>
#include <string_view>

#include "conversion/FileErrors.h"
#include "conversion/LineReader.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

constexpr std::string_view boardNodelistName = "NODELIST.BBS";

}  // namespace

StagingCheck checkStagingCopy(FileSystem& files) {
    FileStatus nodelist;
    const FileFailure nodelistFailure = files.status(boardNodelistName, nodelist);
    if (nodelistFailure == FileFailure::foreignLink) {
        return StagingCheck{StagingCopy::nodelistForeignLink};
    }
    FileStatus staging;
    // The order counts: each status is used only after its own call succeeded, and the sizes are
    // compared last.
    const bool complete = nodelistFailure == FileFailure::none && nodelist.regularFile &&
                          files.status(stagingFileName, staging) == FileFailure::none &&
                          !staging.symbolicLink && staging.regularFile &&
                          staging.size == nodelist.size;
    // An incomplete answer carries the default readers and owner, not those of the nodelist.
    return complete ? StagingCheck{StagingCopy::complete, nodelist.readers, nodelist.owner}
                    : StagingCheck{};
}

void raiseNodelistForeignLink(const FileSystem& files) {
    raiseError(
        errorNumber::fileNotFound,
        FailureDetail{FailureDetail::Subject::file, std::string(boardNodelistName),
                      "the board's nodelist", failureReasonOf(files, FileFailure::foreignLink)});
}

}  // namespace talmerix

#include "run/StagingCopyCheck.h"

#include <string_view>

#include "conversion/LineReader.h"

namespace talmerix {
namespace {

constexpr std::string_view boardNodelistName = "NODELIST.BBS";

}  // namespace

bool stagingCopyComplete(FileSystem& files) {
    FileStatus staging;
    FileStatus nodelist;
    return files.status(stagingFileName, staging) == FileFailure::none && !staging.symbolicLink &&
           staging.regularFile && files.status(boardNodelistName, nodelist) == FileFailure::none &&
           nodelist.regularFile && staging.size == nodelist.size;
}

}  // namespace talmerix

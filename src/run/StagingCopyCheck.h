#pragma once

#include "platform/FileSystem.h"

namespace talmerix {

// Whether the staging copy on the disk can be trusted, whatever interpreter made it:
// NODELIST.TMP is itself a regular file, no link, of the size NODELIST.BBS has now. The
// interpreter's own word is not asked for; a nodelist that is gone by now proves nothing, so it
// fails too.
bool stagingCopyComplete(FileSystem& files);

}  // namespace talmerix

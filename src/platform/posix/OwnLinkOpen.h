#pragma once

#include <string>

namespace talmerix {

// The outcome of opening a name whose symbolic links are checked.
struct OwnLinkOpen {
    int descriptor = -1;       // the opened file, or -1
    int error = 0;             // the errno value when nothing was opened
    bool foreignLink = false;  // refused: a link on the way belongs to another account
};

// Opens name with flags, walking it and the text of every link on the way one part at a time:
// a symbolic link, in a folder part as in the last, is followed only when it belongs to the
// running account or to root. Each link's owner and text are read from the link itself, and
// each folder is held by a descriptor, so swapping links or folders under the name can never
// get a descriptor of a file that only another account's link leads to. With O_PATH the file
// a name leads to is opened, never the link.
OwnLinkOpen openThroughOwnLinks(const std::string& name, int flags);
// The folder that name stands for, by the same rule, opened only as the folder of *at calls.
OwnLinkOpen openFolderThroughOwnLinks(const std::string& name);

}  // namespace talmerix

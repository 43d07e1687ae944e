#pragma once

#include <string>

namespace talmerix {

// The outcome of opening a name whose symbolic links are checked.
struct OwnLinkOpen {
    int descriptor = -1;       // the opened file, or -1
    int error = 0;             // the errno value when nothing was opened
    bool foreignLink = false;  // refused: a link on the way belongs to another account
};

// Opens name with flags, following a symbolic link in its last part only when the link
// belongs to the running account or to root, link after link. Each link's owner and text are
// read from the link itself, so swapping links under the name can never get a descriptor of
// a file that only another account's link names.
OwnLinkOpen openThroughOwnLinks(const std::string& name, int flags);

}  // namespace talmerix

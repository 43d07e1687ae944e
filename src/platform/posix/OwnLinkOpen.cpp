#include "platform/posix/OwnLinkOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

// As many links as the kernel itself follows in one path.
constexpr int mostLinks = 40;
constexpr uid_t rootAccount = 0;
// A folder on a link's way needs to be searched only, not read.
#if defined(O_PATH)
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

void closeFolder(int descriptor) {
    if (descriptor != AT_FDCWD) {
        ::close(descriptor);
    }
}

// A descriptor closed when it goes; AT_FDCWD stands for the current folder.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder() { closeFolder(descriptor_); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int descriptor() const { return descriptor_; }
    void replace(int descriptor) {
        closeFolder(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = AT_FDCWD;
};

bool trustedOwner(uid_t owner) {
    return owner == geteuid() || owner == rootAccount;
}

// One link, as read from the link itself.
struct LinkRead {
    std::optional<std::string> text;  // none: not a link any more, or a failure (error)
    int error = 0;
    bool foreign = false;
};

// Room for a link's text: some file systems report a size of 0 for their links.
std::vector<char> textBuffer(off_t reportedSize) {
    return std::vector<char>(
        std::max<std::size_t>(static_cast<std::size_t>(reportedSize), PATH_MAX) + 1);
}

// The text read into buffer; none, with errno set, when it may not have fitted.
std::optional<std::string> textOf(const std::vector<char>& buffer, ssize_t length) {
    if (length < 0) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(length) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

#if defined(O_PATH)
// The link is opened itself, so its owner and its text come from the same link.
LinkRead readLink(int folder, const std::string& entry) {
    const int link = retryingInterrupts(
        [&] { return ::openat(folder, entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (link < 0) {
        return LinkRead{std::nullopt, errno, false};
    }
    LinkRead read;
    struct stat status {};
    if (retryingInterrupts([&] { return ::fstat(link, &status); }) != 0) {
        read.error = errno;
    } else if (S_ISLNK(status.st_mode) && !trustedOwner(status.st_uid)) {
        read.foreign = true;
    } else if (S_ISLNK(status.st_mode)) {
        std::vector<char> buffer = textBuffer(status.st_size);
        read.text = textOf(buffer, retryingInterrupts([&] {
                               return ::readlinkat(link, "", buffer.data(), buffer.size());
                           }));
        if (!read.text) {
            read.error = errno;
        }
    }
    ::close(link);
    return read;
}
#else
bool sameLink(const struct stat& before, const struct stat& after) {
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
           before.st_ctime == after.st_ctime && before.st_uid == after.st_uid;
}

// Without a descriptor of the link, the text counts only when the same link, unchanged
// (a rename changes its change time), stands there before and after it is read.
LinkRead readLink(int folder, const std::string& entry) {
    struct stat before {};
    const auto linkStatus = [&](struct stat& status) {
        return retryingInterrupts(
            [&] { return ::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW); });
    };
    if (linkStatus(before) != 0) {
        return LinkRead{std::nullopt, errno, false};
    }
    if (!S_ISLNK(before.st_mode)) {
        return LinkRead{};
    }
    if (!trustedOwner(before.st_uid)) {
        return LinkRead{std::nullopt, 0, true};
    }
    std::vector<char> buffer = textBuffer(before.st_size);
    const std::optional<std::string> text =
        textOf(buffer, retryingInterrupts([&] {
                   return ::readlinkat(folder, entry.c_str(), buffer.data(), buffer.size());
               }));
    struct stat after {};
    if (!text || linkStatus(after) != 0) {
        return LinkRead{std::nullopt, errno, false};
    }
    if (!sameLink(before, after)) {
        return LinkRead{};
    }
    return LinkRead{text, 0, false};
}
#endif

}  // namespace

OwnLinkOpen openThroughOwnLinks(const std::string& name, int flags) {
    HeldFolder folder;
    std::string entry = name;
    for (int links = 0; links <= mostLinks; ++links) {
        const int opened = retryingInterrupts(
            [&] { return ::openat(folder.descriptor(), entry.c_str(), flags | O_NOFOLLOW, 0); });
        if (opened >= 0) {
            return OwnLinkOpen{opened, 0, false};
        }
        // ELOOP for a link in the last part; some systems say EMLINK.
        if (errno != ELOOP && errno != EMLINK) {
            return OwnLinkOpen{-1, errno, false};
        }
        const LinkRead link = readLink(folder.descriptor(), entry);
        if (link.foreign) {
            return OwnLinkOpen{-1, EACCES, true};
        }
        if (link.error != 0) {
            return OwnLinkOpen{-1, link.error, false};
        }
        // No link any more (swapped meanwhile): the name is opened again as it is now.
        if (!link.text) {
            continue;
        }
        // The text names a file relative to the link's own folder.
        const std::string& text = *link.text;
        const std::size_t slash = text.rfind('/');
        if (slash == std::string::npos) {
            entry = text;
            continue;
        }
        const std::string linkFolder(text, 0, slash == 0 ? 1 : slash);
        const std::string last(text, slash + 1);
        entry = last.empty() ? std::string(".") : last;
        const int next = retryingInterrupts(
            [&] { return ::openat(folder.descriptor(), linkFolder.c_str(), folderFlags); });
        if (next < 0) {
            return OwnLinkOpen{-1, errno, false};
        }
        folder.replace(next);
    }
    return OwnLinkOpen{-1, ELOOP, false};
}

}  // namespace talmerix

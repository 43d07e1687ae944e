#include "platform/posix/OwnLinkOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

// As many links as the kernel itself follows in one path; a part looked at again because it
// changed meanwhile counts as one too, so a swap loop cannot keep the open going for ever.
constexpr int mostSteps = 40;
constexpr uid_t rootAccount = 0;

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

// One part of a path as it stands in its folder, not followed.
struct Entry {
    enum class Kind { folder, link, other, changed, failed } kind = Kind::failed;
    int folder = -1;   // the opened folder, for Kind::folder
    std::string text;  // the link's text, for Kind::link
    int error = 0;     // for Kind::failed
    bool foreign = false;
};

Entry failedEntry() {
    Entry entry;
    entry.error = errno;
    return entry;
}

Entry entryOfKind(Entry::Kind kind) {
    Entry entry;
    entry.kind = kind;
    return entry;
}

#if defined(O_PATH)
constexpr int rootFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The part is opened itself, so what it is, its owner and a link's text all come from the
// same file, whatever is renamed over it meanwhile.
Entry look(int folder, const std::string& part) {
    const int opened = retryingInterrupts(
        [&] { return ::openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (opened < 0) {
        return failedEntry();
    }
    struct stat status {};
    if (retryingInterrupts([&] { return ::fstat(opened, &status); }) != 0) {
        Entry entry = failedEntry();
        ::close(opened);
        return entry;
    }
    if (S_ISDIR(status.st_mode)) {
        Entry entry = entryOfKind(Entry::Kind::folder);
        entry.folder = opened;
        return entry;
    }
    Entry entry = entryOfKind(S_ISLNK(status.st_mode) ? Entry::Kind::link : Entry::Kind::other);
    if (entry.kind == Entry::Kind::link && !trustedOwner(status.st_uid)) {
        entry.foreign = true;
    } else if (entry.kind == Entry::Kind::link) {
        std::vector<char> buffer = textBuffer(status.st_size);
        const std::optional<std::string> text =
            textOf(buffer, retryingInterrupts([&] {
                       return ::readlinkat(opened, "", buffer.data(), buffer.size());
                   }));
        if (text) {
            entry.text = *text;
        } else {
            entry = failedEntry();
        }
    }
    ::close(opened);
    return entry;
}
#else
constexpr int rootFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool sameFile(const struct stat& before, const struct stat& after) {
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
           before.st_ctime == after.st_ctime && before.st_uid == after.st_uid;
}

// Without a descriptor of the part itself, what is read counts only when the same part,
// unchanged (a rename changes its change time), stands there before and after.
Entry look(int folder, const std::string& part) {
    const auto partStatus = [&](struct stat& status) {
        return retryingInterrupts(
            [&] { return ::fstatat(folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW); });
    };
    struct stat before {};
    if (partStatus(before) != 0) {
        return failedEntry();
    }
    if (S_ISDIR(before.st_mode)) {
        const int opened = retryingInterrupts([&] {
            return ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        if (opened < 0) {
            return errno == ELOOP || errno == ENOTDIR ? entryOfKind(Entry::Kind::changed)
                                                      : failedEntry();
        }
        Entry entry = entryOfKind(Entry::Kind::folder);
        entry.folder = opened;
        return entry;
    }
    if (!S_ISLNK(before.st_mode)) {
        return entryOfKind(Entry::Kind::other);
    }
    Entry entry = entryOfKind(Entry::Kind::link);
    if (!trustedOwner(before.st_uid)) {
        entry.foreign = true;
        return entry;
    }
    std::vector<char> buffer = textBuffer(before.st_size);
    const std::optional<std::string> text =
        textOf(buffer, retryingInterrupts([&] {
                   return ::readlinkat(folder, part.c_str(), buffer.data(), buffer.size());
               }));
    struct stat after {};
    if (!text || partStatus(after) != 0) {
        return failedEntry();
    }
    if (!sameFile(before, after)) {
        return entryOfKind(Entry::Kind::changed);
    }
    entry.text = *text;
    return entry;
}
#endif

// The parts of a path still to walk, and whether the walk starts again at the root.
class Walk {
public:
    explicit Walk(const std::string& path) { prepend(path); }

    bool atLast() const { return parts_.size() == 1; }
    const std::string& next() const { return parts_.front(); }
    void pop() { parts_.pop_front(); }
    // A link's text takes the place of the link; "/" at its start is the root.
    void prepend(const std::string& path) {
        std::deque<std::string> parts;
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start) {
                parts.emplace_back(path, start, slash - start);
            }
            start = slash + 1;
        }
        // A path ending in a slash, or the root alone, names a folder.
        if (path.empty() || path.back() == '/') {
            parts.emplace_back(".");
        }
        parts_.insert(parts_.begin(), parts.begin(), parts.end());
        fromRoot_ = !path.empty() && path.front() == '/';
    }
    // Whether the parts now begin at the root; asks once.
    bool takeFromRoot() { return std::exchange(fromRoot_, false); }

private:
    std::deque<std::string> parts_;
    bool fromRoot_ = false;
};

OwnLinkOpen failedOpen(int error) {
    return OwnLinkOpen{-1, error, false};
}

// Whether an open with flags gave the link itself, as an open for a path only does.
bool isLinkItself(int descriptor, int flags) {
#if defined(O_PATH)
    struct stat status {};
    return (flags & O_PATH) != 0 &&
           retryingInterrupts([&] { return ::fstat(descriptor, &status); }) == 0 &&
           S_ISLNK(status.st_mode);
#else
    (void)descriptor;
    (void)flags;
    return false;
#endif
}

}  // namespace

OwnLinkOpen openThroughOwnLinks(const std::string& name, int flags) {
    HeldFolder folder;
    Walk walk(name);
    for (int steps = 0; steps <= mostSteps;) {
        if (walk.takeFromRoot()) {
            const int root = retryingInterrupts([] { return ::open("/", rootFolderFlags); });
            if (root < 0) {
                return failedOpen(errno);
            }
            folder.replace(root);
        }
        const std::string& part = walk.next();
        if (walk.atLast()) {
            const int opened = retryingInterrupts(
                [&] { return ::openat(folder.descriptor(), part.c_str(), flags | O_NOFOLLOW, 0); });
            // ELOOP for a link in the last part, some systems say EMLINK; an open for a
            // path only gives the link itself.
            if (opened >= 0 && !isLinkItself(opened, flags)) {
                return OwnLinkOpen{opened, 0, false};
            }
            if (opened >= 0) {
                ::close(opened);
            } else if (errno != ELOOP && errno != EMLINK) {
                return failedOpen(errno);
            }
        }
        Entry entry = look(folder.descriptor(), part);
        switch (entry.kind) {
            case Entry::Kind::failed:
                return failedOpen(entry.error);
            case Entry::Kind::other:
                // A file where the walk needs a folder; as the last part, it was swapped in
                // after the open met a link there, and is opened again.
                if (!walk.atLast()) {
                    return failedOpen(ENOTDIR);
                }
                ++steps;
                break;
            case Entry::Kind::changed:
                ++steps;
                break;
            case Entry::Kind::folder:
                if (walk.atLast()) {
                    // Swapped in after the open met a link: opened again as it is now.
                    ::close(entry.folder);
                    ++steps;
                    break;
                }
                folder.replace(entry.folder);
                walk.pop();
                break;
            case Entry::Kind::link:
                if (entry.foreign) {
                    return OwnLinkOpen{-1, EACCES, true};
                }
                // The text names a file relative to the link's own folder.
                walk.pop();
                walk.prepend(entry.text);
                ++steps;
                break;
        }
    }
    return failedOpen(ELOOP);
}

OwnLinkOpen openFolderThroughOwnLinks(const std::string& name) {
    return openThroughOwnLinks(name + "/.", rootFolderFlags);
}

}  // namespace talmerix

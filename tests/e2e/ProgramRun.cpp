/*
 * Starts a program in a forked child under the conditions of a ProgramRequest and gathers its
 * output, its end and its peak memory in a ProgramResult. The parent first builds the argument and
 * environment arrays, the in-memory files and the pseudo-terminal. The child then arranges
 * streams, limits and account in becomeProgram and replaces itself with the program, while the
 * parent polls for its end and keeps reading the terminal. The time zone is chosen once per
 * process, so runDate and the runs that do not set TZ agree on the date.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "fakes/ChildProcess.h"

namespace talmerix {

namespace {

// A program still running after this gets SIGKILL and is reported as ended by that signal.
constexpr auto runTimeLimit = std::chrono::seconds(60);
constexpr auto pollInterval = std::chrono::milliseconds(5);
// The child ends with this when its setup or execve fails, so the test then sees a normal exit
// with status 127.
constexpr int startFailedStatus = 127;

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// null at the end is how execve finds the end of the array.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void setLimit(int resource, rlim_t value) {
    // Soft and hard limit get the same value, so a program without privileges cannot raise it
    // again.
    const struct rlimit limit = {value, value};
    if (setrlimit(resource, &limit) != 0) {
        _exit(startFailedStatus);
    }
}

// Mounts an empty file system over /proc in a mount namespace of this process's own.
bool hideProc() {
    // The order matters. The namespace comes first, and its mounts are made private before the new
    // one, since a shared mount would spread to the rest of the system. The last test confirms
    // that the real /proc is out of sight.
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", MS_RDONLY, nullptr) == 0 &&
           access("/proc/self/exe", F_OK) != 0;
}

// The descriptors the child takes as its standard streams; -1 where it has none of its own.
struct ChildStreams {
    int output = -1;    // the in-memory file
    int terminal = -1;  // the pseudo-terminal's program end
    int errors = -1;
};

bool takeStreams(const ChildStreams& streams) {
    if (streams.terminal >= 0) {
        // Only a session leader without a controlling terminal can take one, so setsid must come
        // before TIOCSCTTY.
        return setsid() >= 0 && ioctl(streams.terminal, TIOCSCTTY, 0) == 0 &&
               dup2(streams.terminal, STDIN_FILENO) >= 0 &&
               dup2(streams.terminal, STDOUT_FILENO) >= 0;
    }
    const int input = open("/dev/null", O_RDONLY);
    // Copies made by dup2 do not carry the close-on-exec flag, so they reach the program although
    // the original descriptors do not.
    return input >= 0 && dup2(input, STDIN_FILENO) >= 0 && dup2(streams.output, STDOUT_FILENO) >= 0;
}

// Runs in the forked child: only async-signal-safe calls until the program replaces it.
[[noreturn]] void becomeProgram(const ProgramRequest& request, const ChildStreams& streams,
                                char** arguments, char** environment) {
    // Hiding /proc needs privileges, so it happens before the account changes below. After chdir a
    // relative program path is looked up from the request's folder.
    if (!takeStreams(streams) || (streams.errors >= 0 && dup2(streams.errors, STDERR_FILENO) < 0) ||
        (request.withoutProc && !hideProc()) || chdir(request.folder.c_str()) != 0) {
        _exit(startFailedStatus);
    }
    // Closes every descriptor from 3 up, including those the test opened without close-on-exec. It
    // must follow takeStreams, which still copies from such descriptors.
    syscall(SYS_close_range, 3U, ~0U, 0U);
    if (request.fileSizeLimit) {
        // An ignored signal stays ignored across execve, so a write beyond the limit fails with
        // EFBIG instead of killing the program.
        signal(SIGXFSZ, SIG_IGN);
        setLimit(RLIMIT_FSIZE, *request.fileSizeLimit);
    }
    if (request.openFileLimit) {
        struct rlimit descriptors {};
        // Reads the current hard limit so that it can be passed back unchanged.
        getrlimit(RLIMIT_NOFILE, &descriptors);
        descriptors.rlim_cur = *request.openFileLimit;
        if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
            _exit(startFailedStatus);
        }
    }
    if (request.addressSpaceLimit) {
        setLimit(RLIMIT_AS, *request.addressSpaceLimit);
    }
    // The system hands out the lowest free number, so with 0 closed the first file the program
    // opens becomes descriptor 0.
    for (const int descriptor : request.closedDescriptors) {
        close(descriptor);
    }
    // The user goes last: once root is given up, the process may no longer change its groups.
    if (request.account && (setgroups(0, nullptr) != 0 || setgid(request.account->second) != 0 ||
                            setuid(request.account->first) != 0)) {
        _exit(startFailedStatus);
    }
    execve(arguments[0], arguments, environment);
    // Reached only when execve fails, as it does not return on success.
    _exit(startFailedStatus);
}

std::string contentOf(int file) {
    std::string content;
    char buffer[65536];
    off_t offset = 0;
    ssize_t got = 0;
    // The program's descriptor shares its file position with this one, and that stands where the
    // writing stopped. pread takes an offset of its own and so starts at the beginning without
    // moving it.
    while ((got = pread(file, buffer, sizeof buffer, offset)) > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return content;
}

bool sameSettings(const termios& left, const termios& right) {
    // Compares field by field because a termios may hold padding, whose bytes need not match.
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag &&
           left.c_cflag == right.c_cflag && left.c_lflag == right.c_lflag &&
           std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

// A pseudo-terminal, raw unless asked cooked: the reading end, non-blocking, and the
// program's end.
bool openTerminal(const ProgramRequest& request, int& reader, int& programEnd) {
    // On failure, whatever is open by then stays in the two references, and the caller closes it.
    // O_NOCTTY keeps the test process from acquiring this terminal as its own.
    reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) {
        return false;
    }
    const char* name = ptsname(reader);
    programEnd = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios settings {};
    if (programEnd < 0 || tcgetattr(programEnd, &settings) != 0) {
        return false;
    }
    if (!request.terminalCooked) {
        // Turns off echo, line editing, signal keys and the change of "\n" to "\r\n", so the bytes
        // read are those the program wrote.
        cfmakeraw(&settings);
    }
    if (request.terminalSize) {
        winsize window{};
        window.ws_col = request.terminalSize->first;
        window.ws_row = request.terminalSize->second;
        if (ioctl(programEnd, TIOCSWINSZ, &window) != 0) {
            return false;
        }
    }
    // A blocking read with nothing to fetch would hold up the poll loop and with it the time
    // limit.
    return tcsetattr(programEnd, TCSANOW, &settings) == 0 &&
           fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK) == 0;
}

// Whether anything new came.
bool drainTerminal(int reader, std::string& output) {
    char buffer[4096];
    ssize_t got = 0;
    bool more = false;
    // Ends when nothing is waiting, which a non-blocking read reports as an error, so errors are
    // not told apart.
    while ((got = read(reader, buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
        more = true;
    }
    return more;
}

struct NoonZone {
    std::string setting;  // "TZ=..."
    CalendarDate date;
};

// The zone where it is noon now is as far from midnight as a zone can be; its date then is
// the date in UTC. POSIX counts a zone's offset west of UTC.
const NoonZone& noonZone() {
    // Worked out on the first call and then kept, even if the test program goes on for hours.
    static const NoonZone zone = [] {
        constexpr int minutesPerHour = 60;
        constexpr int noon = 12 * minutesPerHour;
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // At 15:20 UTC this is 920 - 720 = 200, giving "TZ=NOON+03:20"; at 04:30 it is 270 - 720 =
        // -450, giving "TZ=NOON-07:30". Both read 12:00 locally. The range is -720 to 719.
        const int westMinutes = utc.tm_hour * minutesPerHour + utc.tm_min - noon;
        // The sign is printed separately. Without the absolute value, -450 would give -7 and -30,
        // both with a minus of their own.
        const int offset = std::abs(westMinutes);
        char setting[32];
        std::snprintf(setting, sizeof setting, "TZ=NOON%c%02d:%02d", westMinutes < 0 ? '-' : '+',
                      offset / minutesPerHour, offset % minutesPerHour);
        // tm_year counts from 1900 and tm_mon from 0.
        return NoonZone{setting, CalendarDate{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday}};
    }();
    return zone;
}

bool setsTimeZone(const std::vector<std::string>& environment) {
    // The "=" is part of the match, so a variable such as TZDIR does not count.
    return std::ranges::any_of(environment,
                               [](const std::string& entry) { return entry.starts_with("TZ="); });
}

void closeIfOpen(int descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

}  // namespace

bool canHideProc() {
    // Tried in a child, so the test process keeps its own view of /proc.
    return runInChild([] { return hideProc() ? 0 : 1; }) == 0;
}

ProgramResult runProgram(const ProgramRequest& request) {
    ProgramResult result;
    std::vector<std::string> argumentTexts = {request.program.string()};
    argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environmentTexts = request.environment;
    if (!setsTimeZone(environmentTexts)) {
        environmentTexts.push_back(noonZone().setting);
    }
    // Pointers are taken only once both lists are complete, as a later push_back could move the
    // strings. It also happens before fork, because the child must not allocate.
    std::vector<char*> arguments = pointersTo(argumentTexts);
    std::vector<char*> environment = pointersTo(environmentTexts);
    ChildStreams streams;
    int terminalReader = -1;
    streams.output = memfd_create("standard-output", MFD_CLOEXEC);
    if (request.captureErrorOutput) {
        streams.errors = memfd_create("standard-error", MFD_CLOEXEC);
    }
    const bool streamsReady =
        streams.output >= 0 && (!request.captureErrorOutput || streams.errors >= 0) &&
        (!request.outputOnTerminal || openTerminal(request, terminalReader, streams.terminal));
    const char* name = terminalReader >= 0 ? ptsname(terminalReader) : nullptr;
    // Copied at once, since ptsname may reuse its buffer on the next call.
    const std::string terminalName = name != nullptr ? name : "";
    termios settingsAtStart{};
    const bool settingsKnown =
        streams.terminal >= 0 && tcgetattr(streams.terminal, &settingsAtStart) == 0;
    // A missing stream counts as a failed fork: both take the cleanup below and return a result
    // with exited still false.
    const pid_t child = streamsReady ? fork() : -1;
    if (child == 0) {
        becomeProgram(request, streams, arguments.data(), environment.data());
    }
    // The program's end stays open here until the end, to read its settings then.
    const int terminalSettings = streams.terminal;
    if (child < 0) {
        for (const int descriptor :
             {streams.output, streams.errors, terminalReader, terminalSettings}) {
            closeIfOpen(descriptor);
        }
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + runTimeLimit;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        // Returns 0 while the program runs. wait4 also delivers the resource usage of this one
        // child, from which the peak memory comes.
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The loop goes on after the kill so that wait4 still collects the child. Until then
            // its process id cannot be reused, so a repeated kill hits no other process.
            kill(child, SIGKILL);
        }
        // A terminal holds only a limited amount of unread output, and a program that fills it
        // blocks until some is read.
        if (terminalReader >= 0 && drainTerminal(terminalReader, result.output) &&
            request.onTerminalOutput) {
            request.onTerminalOutput(result.output, child, terminalReader);
        }
        std::this_thread::sleep_for(pollInterval);
    }
    result.exited = WIFEXITED(status);
    result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakResidentKilobytes = usage.ru_maxrss;
    if (terminalReader >= 0) {
        // Fetches what was written after the last poll.
        drainTerminal(terminalReader, result.output);
        // The program's end was hung up when the program, its session leader, ended; a new
        // open reaches the same terminal while the old one and the reading end keep it alive.
        const int reopened = open(terminalName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settingsAtEnd{};
        result.terminalSettingsKept = settingsKnown && reopened >= 0 &&
                                      tcgetattr(reopened, &settingsAtEnd) == 0 &&
                                      sameSettings(settingsAtStart, settingsAtEnd);
        closeIfOpen(reopened);
        close(terminalSettings);
        close(terminalReader);
    } else {
        result.output = contentOf(streams.output);
    }
    close(streams.output);
    if (streams.errors >= 0) {
        result.errorOutput = contentOf(streams.errors);
        close(streams.errors);
    }
    return result;
}

CalendarDate runDate() {
    // Calling this before the first run fixes the zone just the same, so the date also holds for
    // later runs.
    return noonZone().date;
}

std::string interpreterSetting() {
    return std::string("COMSPEC=") + TALMERIX_CMD_BINARY;
}

ProgramRequest talmerixRequest(const std::filesystem::path& folder) {
    ProgramRequest request;
    request.program = TALMERIX_BINARY;
    request.folder = folder;
    // The program does not inherit the test's environment: it gets this entry, plus the TZ that
    // runProgram adds. Tests that need more should append to the list to keep COMSPEC.
    request.environment = {interpreterSetting()};
    return request;
}

}  // namespace talmerix

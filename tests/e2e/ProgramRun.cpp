#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace talmerix {

namespace {

constexpr auto runTimeLimit = std::chrono::seconds(60);
constexpr auto pollInterval = std::chrono::milliseconds(5);
constexpr int startFailedStatus = 127;

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void setLimit(int resource, rlim_t value) {
    const struct rlimit limit = {value, value};
    if (setrlimit(resource, &limit) != 0) {
        _exit(startFailedStatus);
    }
}

// Runs in the forked child: only async-signal-safe calls until the program replaces it.
[[noreturn]] void becomeProgram(const ProgramRequest& request, int outputFile, char** arguments,
                                char** environment) {
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(outputFile, STDOUT_FILENO) < 0 ||
        chdir(request.folder.c_str()) != 0) {
        _exit(startFailedStatus);
    }
    syscall(SYS_close_range, 3U, ~0U, 0U);
    if (request.fileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        setLimit(RLIMIT_FSIZE, *request.fileSizeLimit);
    }
    if (request.openFileLimit) {
        struct rlimit descriptors {};
        getrlimit(RLIMIT_NOFILE, &descriptors);
        descriptors.rlim_cur = *request.openFileLimit;
        if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
            _exit(startFailedStatus);
        }
    }
    execve(arguments[0], arguments, environment);
    _exit(startFailedStatus);
}

std::string contentOf(int file) {
    std::string content;
    char buffer[65536];
    off_t offset = 0;
    ssize_t got = 0;
    while ((got = pread(file, buffer, sizeof buffer, offset)) > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return content;
}

}  // namespace

ProgramResult runProgram(const ProgramRequest& request) {
    ProgramResult result;
    std::vector<std::string> argumentTexts = {request.program.string()};
    std::vector<std::string> environmentTexts = request.environment;
    std::vector<char*> arguments = pointersTo(argumentTexts);
    std::vector<char*> environment = pointersTo(environmentTexts);
    const int outputFile = memfd_create("standard-output", MFD_CLOEXEC);
    if (outputFile < 0) {
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        becomeProgram(request, outputFile, arguments.data(), environment.data());
    }
    if (child < 0) {
        close(outputFile);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + runTimeLimit;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(pollInterval);
    }
    result.exited = WIFEXITED(status);
    result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakResidentKilobytes = usage.ru_maxrss;
    result.output = contentOf(outputFile);
    close(outputFile);
    return result;
}

std::string interpreterSetting() {
    return std::string("COMSPEC=") + TALMERIX_CMD_BINARY;
}

ProgramRequest talmerixRequest(const std::filesystem::path& folder) {
    ProgramRequest request;
    request.program = TALMERIX_BINARY;
    request.folder = folder;
    request.environment = {interpreterSetting()};
    return request;
}

}  // namespace talmerix

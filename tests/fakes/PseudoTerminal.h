#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

namespace talmerix {

// A pseudo terminal pair: the test plays the terminal on the master side, the code under test
// uses the slave side. valid() is false when the system has none to give.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        slaveName_ = ptsname(master_);
        slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) {
            close(slave_);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool valid() const { return slave_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& slaveName() const { return slaveName_; }

    termios settings() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }

    // Sends bytes as if typed or answered by the terminal.
    bool type(std::string_view bytes) const {
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // What the slave side has written, read until it holds the needle or the wait is over.
    std::string readUntil(std::string_view needle,
                          std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (shown_.find(needle) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd request{master_, POLLIN, 0};
            if (poll(&request, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t got = read(master_, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                shown_.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return shown_;
    }
    // Everything read so far; forget() starts afresh.
    const std::string& shown() const { return shown_; }
    void forget() { shown_.clear(); }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::string shown_;
};

inline bool sameTerminalSettings(const termios& left, const termios& right) {
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag &&
           left.c_cflag == right.c_cflag && left.c_lflag == right.c_lflag &&
           std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

}  // namespace talmerix

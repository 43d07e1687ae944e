#pragma once

#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talmerix {

// A system account of its own for one test process, made by root and removed again when the
// test ends. Its name carries the process ID, so test runs side by side on one machine never
// share or remove each other's accounts; one left by a killed test process is removed by the
// next test that makes an account of the same role.
class TestAccount {
public:
    explicit TestAccount(const std::string& role) : name_(prefix(role) + std::to_string(getpid())) {
        removeLeftovers(role);
        const std::string command = "useradd --system -M -N -s /usr/sbin/nologin " + name_;
        // useradd fails for the one of two test programs that finds /etc/passwd locked.
        retry([&] {
            ids_ = find(name_);
            if (!ids_ && std::system((command + " >/dev/null 2>&1").c_str()) == 0) {
                ids_ = find(name_);
            }
            return ids_.has_value();
        });
    }
    ~TestAccount() {
        if (ids_) {
            remove(name_);
        }
    }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    const std::string& name() const { return name_; }
    // Its user and group ID, or nothing when useradd could not make it.
    std::optional<std::pair<uid_t, gid_t>> ids() const { return ids_; }

private:
    static std::string prefix(const std::string& role) { return "talmerix-" + role + "-"; }

    static std::optional<std::pair<uid_t, gid_t>> find(const std::string& name) {
        const passwd* entry = getpwnam(name.c_str());
        if (entry == nullptr) {
            return std::nullopt;
        }
        return std::make_pair(entry->pw_uid, entry->pw_gid);
    }

    template <typename Attempt>
    static bool retry(Attempt attempt) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!attempt()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    static void remove(const std::string& name) {
        const std::string command = "userdel " + name + " >/dev/null 2>&1";
        retry([&] { return std::system(command.c_str()) == 0 || !find(name); });
    }

    // Accounts of this role whose test process has gone.
    static void removeLeftovers(const std::string& role) {
        const std::string start = prefix(role);
        std::vector<std::string> leftovers;
        setpwent();
        while (const passwd* entry = getpwent()) {
            const std::string name = entry->pw_name;
            if (name.rfind(start, 0) != 0) {
                continue;
            }
            const std::string digits = name.substr(start.size());
            const auto owner = static_cast<pid_t>(std::atol(digits.c_str()));
            if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
                leftovers.push_back(name);
            }
        }
        endpwent();
        for (const std::string& name : leftovers) {
            remove(name);
        }
    }

    std::string name_;
    std::optional<std::pair<uid_t, gid_t>> ids_;
};

}  // namespace talmerix

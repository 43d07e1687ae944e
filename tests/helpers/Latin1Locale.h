#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace talmerix {

// An ISO-8859-1 locale made with localedef in a folder of its own, once per test process and
// removed at its end. Empty entries when the machine cannot make one (no localedef, or no
// locale sources).
class Latin1Locale {
public:
    static const Latin1Locale& instance() {
        static const Latin1Locale locale;
        return locale;
    }

    bool available() const { return made_; }
    // The environment entries that select it.
    std::string locpathEntry() const { return "LOCPATH=" + folder_.string(); }
    std::string lcAllEntry() const { return "LC_ALL=" + std::string(name); }

    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;
    ~Latin1Locale() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    static constexpr const char* name = "en_US.ISO-8859-1";

    Latin1Locale()
        : folder_(std::filesystem::temp_directory_path() /
                  ("talmerix-latin1-" + std::to_string(getpid()))) {
        std::error_code failed;
        std::filesystem::create_directories(folder_, failed);
        const std::string command =
            "localedef -i en_US -f ISO-8859-1 '" + (folder_ / name).string() + "' >/dev/null 2>&1";
        made_ = !failed && std::system(command.c_str()) == 0;
    }

    std::filesystem::path folder_;
    bool made_ = false;
};

}  // namespace talmerix

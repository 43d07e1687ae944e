#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace talmerix {

// Where in the program an error was raised: a segment part derived from where the code was
// loaded and an offset part derived from the return address of the raising call.
struct CodePlace {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend bool operator==(const CodePlace&, const CodePlace&) = default;
};

// What a failure was about, as the operation that failed knows it: which file or which
// interpreter, and the system's reason. The report on the screen never shows it; the line
// on standard error at the end of the run does.
struct FailureDetail {
    enum class Subject { none, file, interpreter };
    Subject subject = Subject::none;
    std::string name;    // a file's name in the run's folder, or the interpreter's path as tried
    std::string role;    // what that is to the run: "the listing", "from COMSPEC"
    std::string reason;  // the system's own words; empty when it gave none
};

// A numbered run-time error on its way to the error trap. Throwing it abandons the failing
// statement; nothing ever returns into it.
class RunError : public std::exception {
public:
    RunError(int number, CodePlace place, FailureDetail detail = {})
        : number_(number), place_(place), detail_(std::move(detail)) {}
    int number() const { return number_; }
    CodePlace place() const { return place_; }
    const FailureDetail& detail() const { return detail_; }
    const char* what() const noexcept override;

private:
    int number_;
    CodePlace place_;
    FailureDetail detail_;
};

// Raises run-time error number at the place of this call. Does not return.
[[noreturn]] void raiseError(int number);
// The same, with what the failure was about.
[[noreturn]] void raiseError(int number, FailureDetail detail);

// The place of a code address, as raiseError records it.
CodePlace placeOfAddress(const void* address);
// The segment part for code loaded at base: its page number folded into 16 bits.
std::uint16_t segmentOfLoadBase(std::uintptr_t base);

}  // namespace talmerix

#pragma once

#include <cstdint>
#include <exception>

namespace talmerix {

// Where in the program an error was raised: a segment part derived from where the code was
// loaded and an offset part derived from the return address of the raising call.
struct CodePlace {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend bool operator==(const CodePlace&, const CodePlace&) = default;
};

// A numbered run-time error on its way to the error trap. Throwing it abandons the failing
// statement; nothing ever returns into it.
class RunError : public std::exception {
public:
    RunError(int number, CodePlace place) : number_(number), place_(place) {}
    int number() const { return number_; }
    CodePlace place() const { return place_; }
    const char* what() const noexcept override;

private:
    int number_;
    CodePlace place_;
};

// Raises run-time error number at the place of this call. Does not return.
[[noreturn]] void raiseError(int number);

// The place of a code address, as raiseError records it.
CodePlace placeOfAddress(const void* address);
// The segment part for code loaded at base: its page number folded into 16 bits.
std::uint16_t segmentOfLoadBase(std::uintptr_t base);

}  // namespace talmerix

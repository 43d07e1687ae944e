/*
 * Checks the local date and the load base of a code address against what the C library and Windows
 * themselves report. Code of the program, code of a system library and memory outside modules are
 * looked up in turn.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>

#include "errors/RunError.h"
#include "platform/CodeBase.h"
#include "platform/windows/WindowsClock.h"

namespace talmerix {
namespace {

TEST(WindowsClockTest, GivesTodaysLocalDate) {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    ASSERT_NE(local, nullptr);
    const CalendarDate today = WindowsClock().today();
    // The C library counts years from 1900 and months from 0, so both are shifted before the
    // comparison.
    EXPECT_EQ(today.year, local->tm_year + 1900);
    EXPECT_EQ(today.month, local->tm_mon + 1);
    EXPECT_EQ(today.day, local->tm_mday);
}

void codeOfThisProgram() {}

TEST(WindowsCodeBaseTest, IsTheLoadAddressOfTheModuleHoldingTheCode) {
    // A module handle is the module's load address, so it can be compared with the base as a
    // number.
    const auto program = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    EXPECT_EQ(codeLoadBase(reinterpret_cast<const void*>(&codeOfThisProgram)), program);
    const auto system = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(L"kernel32.dll"));
    EXPECT_EQ(codeLoadBase(reinterpret_cast<const void*>(&GetTickCount)), system);
    // Fresh pages from VirtualAlloc belong to no loaded module, so the lookup has to answer zero
    // for them.
    void* const data = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(codeLoadBase(data), 0u) << "memory of no module";
    VirtualFree(data, 0, MEM_RELEASE);

    const CodePlace place = placeOfAddress(reinterpret_cast<const void*>(&codeOfThisProgram));
    EXPECT_EQ(place.segment, segmentOfLoadBase(program));
    EXPECT_NE(place.segment, 0) << "a program at its preferred base 0x140000000 too";
}

}  // namespace
}  // namespace talmerix

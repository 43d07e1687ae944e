/*
 * Tests the text given for a Windows error code, with its numbered inserts replaced by a word, on
 * fixed texts and on the running system's own messages.
 */
#include "platform/windows/SystemReason.h"

#include <gtest/gtest.h>

#include <string>

namespace talmerix {
namespace {

TEST(SystemReasonTest, InsertsAreFilledAndOtherTextKept) {
    struct Case {
        const wchar_t* text;
        const wchar_t* filled;
    };
    // %12 is a single insert, not %1 followed by a 2, and %1!s! goes together with its format. %%
    // shrinks to one percent sign, while %0, %x and a lone % stay as they are.
    const Case cases[] = {
        {L"%1 is not a valid Win32 application.", L"it is not a valid Win32 application."},
        {L"This version of %1 is not compatible", L"This version of it is not compatible"},
        {L"at %1!s! and %12", L"at it and it"},
        {L"100%% done, %0 %x %", L"100% done, %0 %x %"},
        {L"no inserts", L"no inserts"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withInsertsFilled(c.text, L"it"), c.filled) << c.text;
    }
}

// Texts of the system that carry an insert come without a % of their own.
TEST(SystemReasonTest, SystemTextsCarryNoInsert) {
    for (const DWORD error : {ERROR_BAD_EXE_FORMAT, ERROR_EXE_MACHINE_TYPE_MISMATCH,
                              ERROR_FILE_NOT_FOUND, ERROR_DISK_FULL}) {
        const std::string reason = systemReason(error);
        EXPECT_FALSE(reason.empty()) << error;
        EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
    }
}

}  // namespace
}  // namespace talmerix

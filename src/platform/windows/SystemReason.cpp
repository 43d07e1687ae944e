#include "platform/windows/SystemReason.h"

#include "platform/windows/WideText.h"

namespace talmerix {
namespace {

bool isDigit(wchar_t character) {
    return character >= L'0' && character <= L'9';
}

}  // namespace

std::wstring withInsertsFilled(std::wstring_view text, std::wstring_view subject) {
    std::wstring filled;
    std::size_t at = 0;
    while (at < text.size()) {
        // A percent sign at the very end is plain text; the check also keeps text[at + 1] in
        // range.
        if (text[at] != L'%' || at + 1 == text.size()) {
            filled += text[at++];
            continue;
        }
        const wchar_t next = text[at + 1];
        if (next == L'%') {
            filled += L'%';
            at += 2;
        } else if (isDigit(next) && next != L'0') {
            at += 2;
            if (at < text.size() && isDigit(text[at])) {
                ++at;
            }
            // An insert may carry a format between exclamation marks: "%1!s! failed" becomes "it
            // failed". With no closing mark, the rest of the text is dropped.
            if (at < text.size() && text[at] == L'!') {
                const std::size_t close = text.find(L'!', at + 1);
                at = close == std::wstring_view::npos ? text.size() : close + 1;
            }
            filled += subject;
        } else {
            filled += text[at++];
        }
    }
    return filled;
}

std::string systemReason(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree. No arguments are passed, so inserts must be ignored here.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(error);
    }
    std::wstring reason = withInsertsFilled(std::wstring_view(text, length), L"it");
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.')) {
        reason.pop_back();
    }
    return narrowed(reason);
}

}  // namespace talmerix

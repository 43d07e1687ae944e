#include <windows.h>

#include "platform/CodeBase.h"

namespace talmerix {

std::uintptr_t codeLoadBase(const void* address) {
    // A module handle is the address the module was loaded at.
    HMODULE module = nullptr;
    constexpr DWORD byAddress =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (GetModuleHandleExW(byAddress, static_cast<LPCWSTR>(address), &module) == 0) {
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(module);
}

}  // namespace talmerix

#include <dlfcn.h>

#include "platform/CodeBase.h"

namespace talmerix {

std::uintptr_t codeLoadBase(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
        return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    return 0;
}

}  // namespace talmerix

#include <cstdint>

#include "platform/CodeBase.h"

// Systems without dl_iterate_phdr (macOS) ask the dynamic linker, which there knows the
// program itself too.
#if defined(__APPLE__)
#include <dlfcn.h>

namespace talmerix {

std::uintptr_t codeLoadBase(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
        return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    return 0;
}

}  // namespace talmerix

#else
#include <link.h>

namespace talmerix {
namespace {

constexpr std::uintptr_t pageSize = 4096;

struct Search {
    std::uintptr_t address = 0;
    std::uintptr_t base = 0;
};

// The loaded modules are walked rather than asked through the dynamic linker, which knows
// nothing of the program itself in a static link. A module's base is where its first
// loaded segment starts, load bias included, so a fixed-address program gets its link
// address and a position-independent one the place it was put.
int findModule(dl_phdr_info* module, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    bool holdsAddress = false;
    std::uintptr_t lowest = UINTPTR_MAX;
    for (ElfW(Half) index = 0; index < module->dlpi_phnum; ++index) {
        const ElfW(Phdr)& segment = module->dlpi_phdr[index];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        const std::uintptr_t start = module->dlpi_addr + segment.p_vaddr;
        lowest = start < lowest ? start : lowest;
        holdsAddress =
            holdsAddress || (search.address >= start && search.address - start < segment.p_memsz);
    }
    if (!holdsAddress) {
        return 0;
    }
    search.base = lowest & ~(pageSize - 1);
    return 1;
}

}  // namespace

std::uintptr_t codeLoadBase(const void* address) {
    Search search{reinterpret_cast<std::uintptr_t>(address)};
    dl_iterate_phdr(findModule, &search);
    return search.base;
}

}  // namespace talmerix

#endif

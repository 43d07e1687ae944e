# The programs read nodelists that travel between boards: position-independent code, a strong
# stack protector, checked string and memory calls, and on ELF systems a read-only relocation
# table bound at start and a stack that cannot run code.
if(MINGW OR MSVC)
    return()
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Built position-independent, a library would otherwise call its own small functions through
# the symbol table and never inline them, as if another library could replace them; the
# libraries are static and linked into the programs, where nothing can.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fno-semantic-interposition)
endif()
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
add_compile_options(-fstack-protector-strong)
# The checked calls need optimisation; the sanitizers check the same calls their own way.
if(NOT TALMERIX_SANITIZE AND NOT TALMERIX_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
if(NOT APPLE)
    add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()

# Shared by the ARM toolchain files: Debian's cross compiler for cross_target (g++-TARGET), the
# target's libraries and headers under /usr/TARGET, and the tests run under the emulator
# cross_emulator (qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${cross_target}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_target}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TALMERIX_QEMU NAMES ${cross_emulator}-static ${cross_emulator} NO_CMAKE_FIND_ROOT_PATH)
if(TALMERIX_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TALMERIX_QEMU} -L /usr/${cross_target})
endif()

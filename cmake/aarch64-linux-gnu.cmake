# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu). Tests
# run under qemu-aarch64-static (qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_target aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${arm64_target}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${arm64_target}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${arm64_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TALMERIX_QEMU NAMES qemu-aarch64-static qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(TALMERIX_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TALMERIX_QEMU} -L /usr/${arm64_target})
endif()

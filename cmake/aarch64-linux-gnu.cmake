# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu). Tests
# run under qemu-aarch64-static (qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(cross_target aarch64-linux-gnu)
set(cross_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCrossCompiler.cmake)

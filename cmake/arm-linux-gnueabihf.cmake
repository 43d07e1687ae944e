# Cross build for 32-bit ARM Linux with hardware floating point, as Raspberry Pi OS 32-bit
# runs, with Debian's cross compiler (g++-arm-linux-gnueabihf). Tests run under
# qemu-arm-static (qemu-user-static) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_target arm-linux-gnueabihf)
set(cross_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCrossCompiler.cmake)

# Cross-compiles for 64-bit ARM Linux (arm64) with Debian's cross compiler and the :arm64
# development packages of multiarch (scripts/setup arm64). The libraries and their CMake and
# pkg-config files are found under /usr/lib/aarch64-linux-gnu, beside the host's.
#
# CTest runs the programs under qemu's user-mode emulator, plainly: it finds their libraries
# where multiarch puts them. With -L /usr/aarch64-linux-gnu (or QEMU_LD_PREFIX) it would
# pair the cross compiler's loader with multiarch's C library, of another version, and SDL
# programs would hang at their first thread.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

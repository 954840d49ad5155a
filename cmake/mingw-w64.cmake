# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (scripts/setup windows).
# The POSIX thread model is the one whose libstdc++ has std::thread and std::mutex.
# Libraries are looked up only in the prefix that scripts/cross-libs windows builds, given as
#   -DLILYHOP_WINDOWS_PREFIX=$(scripts/cross-libs windows)  or in the environment.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT LILYHOP_WINDOWS_PREFIX)
    set(LILYHOP_WINDOWS_PREFIX "$ENV{LILYHOP_WINDOWS_PREFIX}")
endif()
set(LILYHOP_WINDOWS_PREFIX "${LILYHOP_WINDOWS_PREFIX}" CACHE PATH
    "Prefix holding the Windows builds of the libraries")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LILYHOP_WINDOWS_PREFIX)

# The compiler's own runtime under /usr/x86_64-w64-mingw32, then the prefix; never
# the host's libraries and headers. Programs (pkg-config, sox) still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${LILYHOP_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so a program needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest runs the test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

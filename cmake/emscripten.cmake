# Builds for the browser with Debian's Emscripten (scripts/setup web). Libraries are looked
# up only in the prefix that scripts/cross-libs web builds, given as
#   -DLILYHOP_WEB_PREFIX=$(scripts/cross-libs web)  or in the environment.

# Test programs run under Node. Node 20's own fetch cannot read the file: URL the program's
# loader hands it, and would fail every configure check that runs a program.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's optimiser runs under Node and needs the JavaScript parser that Debian ships
# among its Node modules; the machine's Node may not be Debian's and would not look there.
foreach(language C CXX)
    set(CMAKE_${language}_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
    set(CMAKE_${language}_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endforeach()

if(NOT LILYHOP_WEB_PREFIX)
    set(LILYHOP_WEB_PREFIX "$ENV{LILYHOP_WEB_PREFIX}")
endif()
set(LILYHOP_WEB_PREFIX "${LILYHOP_WEB_PREFIX}" CACHE PATH
    "Prefix holding the browser builds of the libraries")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LILYHOP_WEB_PREFIX)
# Before Emscripten's own folders, whose SDL2 package stands for a download of its own build
# of SDL, which Debian's Emscripten never makes.
list(PREPEND CMAKE_FIND_ROOT_PATH "${LILYHOP_WEB_PREFIX}")

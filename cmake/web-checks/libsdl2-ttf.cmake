# libsdl2-ttf=2.20.1+dfsg-2, emscripten 3.1.6~dfsg-5, cmake/emscripten.cmake ed3492df37eba2ca
# The answers of the configure checks of the browser build of libsdl2-ttf, given to
# CMake as its initial cache by scripts/cross-libs web so that the checks do not run.
# Written by scripts/cross-libs web --recheck from a configure that ran them all.
set(LIBC_IS_GLIBC "" CACHE INTERNAL "Have symbol __GLIBC__")

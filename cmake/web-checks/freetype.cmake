# freetype=2.12.1+dfsg-5+deb12u4, emscripten 3.1.6~dfsg-5, cmake/emscripten.cmake ed3492df37eba2ca
# The answers of the configure checks of the browser build of freetype, given to
# CMake as its initial cache by scripts/cross-libs web so that the checks do not run.
# Written by scripts/cross-libs web --recheck from a configure that ran them all.
set(HAVE_FCNTL_H "1" CACHE INTERNAL "Have include fcntl.h")
set(HAVE_UNISTD_H "1" CACHE INTERNAL "Have include unistd.h")

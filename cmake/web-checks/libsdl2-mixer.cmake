# libsdl2-mixer=2.6.2+dfsg-2, emscripten 3.1.6~dfsg-5, cmake/emscripten.cmake ed3492df37eba2ca
# The answers of the configure checks of the browser build of libsdl2-mixer, given to
# CMake as its initial cache by scripts/cross-libs web so that the checks do not run.
# Written by scripts/cross-libs web --recheck from a configure that ran them all.

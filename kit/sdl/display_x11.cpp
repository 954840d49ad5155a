// Whether there is a display, and whether the X server lets graphics hardware draw. Xlib
// stays in this file: its macros would clash with names elsewhere in the kit.
#include "internal.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kit::sdl {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

// Asked before SDL starts, since SDL's Wayland driver, tried without a display, has the
// Wayland library print its own complaint about XDG_RUNTIME_DIR first, which tells the
// player nothing. A driver named in SDL_VIDEODRIVER is left to SDL.
bool displayFound() {
    if (named("DISPLAY") || named("WAYLAND_DISPLAY") || named("SDL_VIDEODRIVER")) {
        return true;
    }
    std::fprintf(stderr,
                 "%s: no display found (DISPLAY and WAYLAND_DISPLAY are not set); the game "
                 "needs a desktop session to open its window\n",
                 program_invocation_short_name);
    return false;
}

// An X server without any direct-rendering extension (a virtual display such as Xvfb, a
// remote display) leaves OpenGL to a software rasteriser. Other drivers are tried.
bool directRenderingOffered(const char* driver) {
    if (std::strcmp(driver, "x11") != 0) {
        return true;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return true;
    }
    bool direct = false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        direct = direct || XQueryExtension(display, extension, &opcode, &event, &error) != 0;
    }
    XCloseDisplay(display);
    return direct;
}

} // namespace kit::sdl

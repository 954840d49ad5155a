// Whether the X server lets graphics hardware draw. Xlib stays in this file: its macros
// would clash with names elsewhere in the kit.
#include "internal.h"

#include <X11/Xlib.h>

#include <cstring>

namespace kit::sdl {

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

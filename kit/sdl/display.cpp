// Which display driver and renderer the kit runs on.
#include "internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace kit::sdl {

namespace {

bool nameContains(const char* text, const char* part) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(part) != std::string::npos;
}

// Whether an OpenGL renderer runs on a software rasteriser. There SDL's own software
// renderer draws the game's frames in a fraction of the time and starts much faster.
bool onSoftwareRasteriser(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0 ||
        SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int glRendererName = 0x1F01;
    const unsigned char* name = getString != nullptr ? getString(glRendererName) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(name);
    return nameContains(text, "llvmpipe") || nameContains(text, "softpipe") ||
           nameContains(text, "software") || nameContains(text, "gdi generic");
}

// The OpenGL renderer's place among SDL's, whose rasteriser can be told: on Windows SDL
// would take Direct3D first, whose adapter is whatever the driver claims (Wine's on Mesa's
// software rasteriser calls itself a GeForce) and which drew half the frames a second
// there. -1, SDL's first accelerated renderer, without it.
int openGlRendererIndex() {
    for (int index = 0; index < SDL_GetNumRenderDrivers(); ++index) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(index, &info) == 0 && std::strcmp(info.name, "opengl") == 0) {
            return index;
        }
    }
    return -1;
}

} // namespace

// Whether OpenGL may run on graphics hardware on this display. SDL's dummy and offscreen
// drivers have no hardware; elsewhere the platform tells whether the display offers it,
// and OpenGL's rasteriser is looked at once it runs.
bool displayMayAccelerate() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "offscreen") == 0) {
        return false;
    }
    return directRenderingOffered(driver);
}

// The renderer, made once for the window init creates once: OpenGL where the display may
// accelerate it and it does not turn out to be a software rasteriser, else SDL's software
// renderer, which then draws the game's frames in a fraction of the time and starts much
// faster. The window was made for OpenGL (openGlWindow) only when OpenGL is tried, so that
// no renderer has to make it again.
SDL_Renderer* createRenderer(SDL_Window* window, bool openGlWindow) {
    if (openGlWindow) {
        SDL_Renderer* renderer = SDL_CreateRenderer(
            window, openGlRendererIndex(),
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
        if (renderer != nullptr && !onSoftwareRasteriser(renderer)) {
            return renderer;
        }
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
    }
    // Without this the window's framebuffer would itself go through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
}

// SDL falls back on its dummy and offscreen drivers when no display answers, and the game
// would run unseen and never end. They are taken only when SDL_VIDEODRIVER names them, as
// the tests do.
bool onDriverNotAskedFor() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return true;
    }
    if (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0) {
        return false;
    }
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked == nullptr || !nameContains(asked, driver);
}

} // namespace kit::sdl

// The SDL2 backend of the media kit: settings, start and end, the window's events and the
// kit's own keys, the frame, the clock, random numbers and the desktop.
#include "internal.h"
#include "step_clock.h"

#include "archive/archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace kit::sdl {

Video video;
AnswerFilter* answerFilter = nullptr;
std::mt19937 generator;

namespace {

constexpr int GameIconId = 101;

struct Settings {
    std::string caption;
    int iconId = 0;
    bool resizable = false;
    bool scaleToWindow = true;
    std::string configFolder;
    PlayerOptions options;
    PlayerOptionsChanged optionsChanged = nullptr;
};
Settings settings;

Handle lastHandle = -1;

// The window's state as its events tell it.
bool windowClosed = false;
bool focusLost = false;
// The window is made hidden and shown when the first frame is ready, so that the desktop
// never shows it empty.
bool windowShown = false;
// Return went down together with Alt, switched the screen, and is not yet let go.
bool returnOfAltReturnHeld = false;

StepClock stepClock;

void tellOptions() {
    if (settings.optionsChanged != nullptr) {
        settings.optionsChanged(settings.options);
    }
}

void switchFullscreen() {
    const bool fullscreen = !settings.options.fullscreen;
    if (SDL_SetWindowFullscreen(video.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) !=
        0) {
        return;
    }
    settings.options.fullscreen = fullscreen;
    tellOptions();
}

void switchMute() {
    settings.options.muted = !settings.options.muted;
    muteSound(settings.options.muted);
    tellOptions();
}

// The kit's own keys. A key held long enough to repeat switches once.
void handleKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode scancode = key.keysym.scancode;
    if (key.type == SDL_KEYUP) {
        returnOfAltReturnHeld = returnOfAltReturnHeld && scancode != SDL_SCANCODE_RETURN;
        return;
    }
    if (key.repeat != 0) {
        return;
    }
    if (scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) != 0) {
        returnOfAltReturnHeld = true;
        switchFullscreen();
    } else if (scancode == SDL_SCANCODE_F11) {
        switchFullscreen();
    } else if (key.keysym.sym == SDLK_m) {
        // By the key's label, as the player reads it on a keyboard of any layout.
        switchMute();
    }
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    if (event.windowID != SDL_GetWindowID(video.window)) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        windowClosed = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focusLost = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focusLost = false;
        break;
    default:
        break;
    }
}

// Where the back buffer goes in the window: scaled to fit with its aspect kept, centred
// (black bars fill the rest), or at its own size in the centre.
SDL_Rect screenPlace() {
    int width = ScreenWidth;
    int height = ScreenHeight;
    SDL_GetRendererOutputSize(video.renderer, &width, &height);
    if (!settings.scaleToWindow) {
        return {(width - ScreenWidth) / 2, (height - ScreenHeight) / 2, ScreenWidth, ScreenHeight};
    }
    const double scale = std::min(static_cast<double>(width) / ScreenWidth,
                                  static_cast<double>(height) / ScreenHeight);
    const int placedWidth = static_cast<int>(ScreenWidth * scale + 0.5);
    const int placedHeight = static_cast<int>(ScreenHeight * scale + 0.5);
    return {(width - placedWidth) / 2, (height - placedHeight) / 2, placedWidth, placedHeight};
}

void setIcon() {
    if (settings.iconId != GameIconId) {
        return;
    }
    SDL_Surface* icon = loadWindowIcon();
    if (icon != nullptr) {
        SDL_SetWindowIcon(video.window, icon);
        SDL_FreeSurface(icon);
    }
}

// Releases whatever init has made, in the reverse order.
void shutDown() {
    releaseGamepads();
    releaseSound();
    releaseGraphics();
    if (video.backBuffer != nullptr) {
        SDL_DestroyTexture(video.backBuffer);
    }
    if (video.renderer != nullptr) {
        SDL_DestroyRenderer(video.renderer);
    }
    if (video.window != nullptr) {
        SDL_DestroyWindow(video.window);
    }
    video = Video{};
    SDL_Quit();
    archive::closeUnusedArchives();
}

} // namespace

Handle newHandle() {
    return ++lastHandle;
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        windowClosed = true;
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event.key);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        gamepadAdded(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        gamepadRemoved(event.cdevice.which);
        break;
    default:
        break;
    }
}

// The window is inactive while it is open and minimised or hidden, or after it has lost
// the input focus until it gets it back. Only a real focus-lost event counts: a display without a
// window manager, or SDL's dummy and offscreen drivers, may never give the window the
// focus at all, and a game waiting for a focus that never comes would freeze. Before the
// first frame the window is hidden by the kit itself, which does not make it inactive.
bool windowInactive() {
    const Uint32 flags = SDL_GetWindowFlags(video.window);
    const Uint32 away =
        windowShown ? SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED : SDL_WINDOW_MINIMIZED;
    return !windowClosed && ((flags & away) != 0 || focusLost);
}

bool pumpEvents() {
    // Takes every queued event. SDL_PollEvent would stop at a marker that an earlier wait
    // may have left in the queue, and leave the events behind it for the next frame.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handleEvent(event);
    }
    return !windowClosed;
}

bool keptFromGame(SDL_Scancode scancode) {
    return scancode == SDL_SCANCODE_F11 ||
           (scancode == SDL_SCANCODE_RETURN && returnOfAltReturnHeld);
}

} // namespace kit::sdl

namespace kit {

using sdl::video;

// The kit never writes a log file and always runs in a window, so there is nothing to set.
int setLogFileEnabled(bool /*enabled*/) {
    return 0;
}

int setWindowed(bool /*windowed*/) {
    return 0;
}

int setWindowIcon(int iconId) {
    sdl::settings.iconId = iconId;
    return 0;
}

int setWindowCaption(const char* caption) {
    if (caption == nullptr) {
        return -1;
    }
    sdl::settings.caption = caption;
    return 0;
}

int setWindowResizable(bool resizable, bool scaleToWindow) {
    sdl::settings.resizable = resizable;
    sdl::settings.scaleToWindow = scaleToWindow;
    return 0;
}

int setArchiveExtension(const char* extension) {
    archive::setArchiveExtension(extension);
    return 0;
}

int setArchiveKey(const char* key) {
    archive::setArchiveKey(key);
    return 0;
}

int setDataFolder(const char* folder) {
    sdl::setDataFolder(folder != nullptr ? folder : "");
    return 0;
}

int setConfigFolder(const char* folder) {
    sdl::settings.configFolder = folder != nullptr ? folder : "";
    return 0;
}

int setPlayerOptions(PlayerOptions options, PlayerOptionsChanged changed) {
    sdl::settings.options = options;
    sdl::settings.optionsChanged = changed;
    return 0;
}

int init() {
    if (video.window != nullptr) {
        return -1; // already started
    }
    if (!sdl::displayFound()) {
        return -1;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0 ||
        sdl::onDriverNotAskedFor()) {
        SDL_Quit();
        return -1;
    }
    const bool openGlWindow = sdl::displayMayAccelerate();
    video.window = SDL_CreateWindow(
        sdl::settings.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        sdl::ScreenWidth, sdl::ScreenHeight,
        SDL_WINDOW_HIDDEN | (sdl::settings.resizable ? SDL_WINDOW_RESIZABLE : 0) |
            (openGlWindow ? SDL_WINDOW_OPENGL : 0) |
            (sdl::settings.options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (video.window != nullptr) {
        sdl::setIcon();
        video.renderer = sdl::createRenderer(video.window, openGlWindow);
    }
    if (video.renderer != nullptr) {
        video.backBuffer =
            SDL_CreateTexture(video.renderer, sdl::BackBufferFormat, SDL_TEXTUREACCESS_TARGET,
                              sdl::ScreenWidth, sdl::ScreenHeight);
    }
    if (video.backBuffer == nullptr) {
        sdl::shutDown();
        return -1;
    }
    // The back buffer replaces the window's picture whole, and is smoothed when scaled.
    SDL_SetTextureBlendMode(video.backBuffer, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(video.backBuffer, SDL_ScaleModeLinear);
    SDL_SetRenderTarget(video.renderer, video.backBuffer);
    clearFrame();
    sdl::startGraphics();
    sdl::startSound();
    sdl::muteSound(sdl::settings.options.muted);
    sdl::startGamepads(sdl::settings.configFolder);
    sdl::startPacing();
    sdl::stepClock = {};
    sdl::windowClosed = false;
    sdl::focusLost = false;
    sdl::windowShown = false;
    sdl::returnOfAltReturnHeld = false;
    // The tick count is near zero at every start, so the seed comes from the system's
    // monotonic clock, which counts from boot.
    sdl::generator.seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    return 0;
}

int end() {
    if (video.window == nullptr) {
        return -1;
    }
    sdl::shutDown();
    return 0;
}

int processMessages() {
    if (video.window == nullptr) {
        return -1;
    }
    sdl::pumpEvents();
    sdl::startDecodedSounds();
    sdl::idleWhileInactive();
    return sdl::windowClosed ? -1 : 0;
}

void* mainWindow() {
    return video.window;
}

int setDrawTarget(int target) {
    if (video.renderer == nullptr || target != BackBuffer) {
        return -1;
    }
    return SDL_SetRenderTarget(video.renderer, video.backBuffer) == 0 ? 0 : -1;
}

int stepsDue() {
    if (sdl::stepsHeld()) {
        return 0;
    }
    return sdl::stepClock.stepsDue(std::chrono::steady_clock::now());
}

int presentFrame() {
    if (video.renderer == nullptr) {
        return -1;
    }
    if (sdl::presentsHeld()) {
        return 0;
    }
    SDL_SetRenderTarget(video.renderer, nullptr);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    const SDL_Rect place = sdl::screenPlace();
    SDL_RenderCopy(video.renderer, video.backBuffer, nullptr, &place);
    sdl::beforePresent();
    if (!sdl::windowShown) {
        // Shown before the present: a window's picture is kept only once it is mapped.
        SDL_ShowWindow(video.window);
        sdl::windowShown = true;
    }
    SDL_RenderPresent(video.renderer);
    sdl::afterPresent();
    SDL_SetRenderTarget(video.renderer, video.backBuffer);
    return 0;
}

bool framesSeen() {
    return true;
}

int clearFrame() {
    if (video.renderer == nullptr) {
        return -1;
    }
    SDL_SetRenderTarget(video.renderer, video.backBuffer);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    return SDL_RenderClear(video.renderer) == 0 ? 0 : -1;
}

std::int32_t nowMs() {
    const auto ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(sdl::clockMs()));
    return sdl::answerFilter != nullptr ? sdl::answerFilter->clock(ms) : ms;
}

int random(int n) {
    // The same formula on every platform, so that one seed gives one river everywhere (the
    // standard leaves uniform_int_distribution's results to each library).
    const int value =
        n <= 0 ? 0 : static_cast<int>(sdl::generator() % (static_cast<std::uint32_t>(n) + 1U));
    return sdl::answerFilter != nullptr ? sdl::answerFilter->random(n, value) : value;
}

void seedRandom(std::uint32_t seed) {
    sdl::generator.seed(seed);
}

void setAnswerFilter(AnswerFilter* filter) {
    sdl::answerFilter = filter;
}

int messageBox(void* owner, const char* text, const char* caption) {
    text = text != nullptr ? text : "";
    caption = caption != nullptr ? caption : "";
    // Only the kit's own window is taken as the owner; any other pointer is not a window.
    SDL_Window* parent = owner != nullptr && owner == video.window ? video.window : nullptr;
    if (!sdl::showMessageBox(parent, text, caption)) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
    return 0;
}

int openUrl(const char* url) {
    if (url == nullptr || *url == '\0' ||
        (sdl::answerFilter != nullptr && !sdl::answerFilter->mayOpenUrl())) {
        return -1;
    }
    return sdl::openInBrowser(url) ? 0 : -1;
}

} // namespace kit

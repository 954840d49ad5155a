// What the parts of the SDL2 backend share among themselves. Nothing outside kit/sdl/
// includes this; the game sees kit/kit.h only.
#pragma once

#include "kit/kit.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kit::sdl {

// The window and the renderer with its 640 x 480 back buffer; all null while the kit is
// not started.
struct Video {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backBuffer = nullptr;
};
extern Video video;

// Sees every answer of the keyboard, the clock and random; nullptr for none.
extern AnswerFilter* answerFilter;

// random's generator, seeded by init.
extern std::mt19937 generator;

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;
// The back buffer's pixels; pictures are kept in the same format, which the software
// renderer copies without a conversion.
inline constexpr Uint32 BackBufferFormat = SDL_PIXELFORMAT_ARGB8888;

// A new handle, never issued before in this process, so that a released handle stays
// unknown for good.
Handle newHandle();

// Whether there is a display to open, asked before SDL starts: on Linux, without
// SDL_VIDEODRIVER, DISPLAY or WAYLAND_DISPLAY there is none, and the player is told so on
// standard error (display_x11.cpp); Windows and the page always have one.
bool displayFound();
// SDL falls back on its dummy and offscreen drivers when no display answers, and the game
// would run unseen and never end: whether it did so without SDL_VIDEODRIVER asking for it.
bool onDriverNotAskedFor();
// Whether OpenGL may run on graphics hardware on the current display, so that the window
// is made for it.
bool displayMayAccelerate();
// Whether a display driver other than dummy and offscreen lets graphics hardware draw:
// display_x11.cpp or display_windows.cpp.
bool directRenderingOffered(const char* driver);
// The renderer for the window: OpenGL where the display accelerates it (openGlWindow), else
// SDL's software renderer.
SDL_Renderer* createRenderer(SDL_Window* window, bool openGlWindow);

// The file layer: opens an asset through the archive-aware layer as a read-only SDL_RWops
// (closing it closes the file). nullptr when neither an archive member nor a loose file
// opens. Every asset the kit reads comes through here.
SDL_RWops* openAsset(const char* path);
// The folder that relative asset paths are opened from, when it is not the working
// directory (an installed game); empty for the working directory.
void setDataFolder(std::string folder);
// The whole content of an asset, through openAsset.
std::optional<std::vector<std::uint8_t>> readAsset(const char* path);
// Whether picture or sound files that do not open yet are still to come: the page fetches
// the game's pictures and sounds after its first frame (later_data_web.cpp); a desktop has
// them all from the start.
bool picturesToCome();
bool soundsToCome();

// presentFrame's pacing, one frame per display refresh, started by init once the renderer
// is made: frame_pacing_desktop.cpp or frame_pacing_web.cpp.
void startPacing();
void beforePresent();
void afterPresent();

// The game held while a sound plays to its end (playSound's PlayWait), sounding telling
// whether it still plays and endsAtMs when it ends by the clock (SDL's ticks). On a desktop
// the call blocks while it sounds, servicing the window. The page cannot block: the call
// returns at once, and the steps and presents after it wait until endsAtMs (stepsHeld,
// presentsHeld), while the clock the game reads (clockMs) already stands there, as a
// desktop's would once the call returned.
void holdWhileSounding(std::function<bool()> sounding, std::uint64_t endsAtMs);
// Asked by stepsDue once a refresh: true while the hold lasts, and on the refresh that ends
// it, which shows the picture the step that asked for it drew.
bool stepsHeld();
// Whether presents are held: the picture before the hold stays.
bool presentsHeld();
// The clock the game reads, in ms.
std::uint64_t clockMs();

// Handles the pending window events. false once the window has been closed.
bool pumpEvents();
// Handles one event: the window's state, the kit's own keys, gamepads coming and going.
void handleEvent(const SDL_Event& event);
// Whether the window is open but minimised, hidden or without the input focus. The game runs
// no steps while it is: on a desktop processMessages waits for the window's events
// meanwhile (idleWhileInactive); the page cannot wait on its one thread, and goes on to the
// next animation frame with the steps held (stepsHeld).
bool windowInactive();
void idleWhileInactive();

// The text with its lines broken at spaces (or inside a word longer than a line) so that
// none is wider than columns; East Asian wide characters count two: SDL's message box does
// not wrap a long line itself (wrap_text.cpp, on Linux and in the browser).
std::string wrapText(std::string_view text, int columns);

// Shows a message box with one OK button over owner (or none) and waits until it is
// closed: message_box_sdl.cpp or message_box_windows.cpp. false when it could not be shown.
bool showMessageBox(SDL_Window* owner, const char* text, const char* caption);
// Held while SDL's message box waits: a SIGTERM, SIGINT or SIGHUP closes the box at once and
// is raised again as this ends, to take its usual course (box_signals_linux.cpp); the page
// has no such signals (box_signals_web.cpp).
struct BoxSignals {
    BoxSignals();
    ~BoxSignals();
    BoxSignals(const BoxSignals&) = delete;
    BoxSignals& operator=(const BoxSignals&) = delete;
};

// The game's icon (id 101) at 64 x 64, decoded into a new surface from the PNG built into
// the program; nullptr when it cannot be decoded.
SDL_Surface* loadWindowIcon();

// The file of a font face, and the face's place in it (TTF_OpenFontIndex).
struct FontFile {
    std::string path; // UTF-8
    int index = 0;
    bool bold = false;   // the file's face is bold already
    bool italic = false; // ... or italic already
};
// The installed face that stands in best for a face the game names (the Windows faces
// "MS ゴシック" and "ＭＳ 明朝"), an OpenType weight and a slant, through the system's font
// lookup: fonts_fontconfig.cpp or fonts_windows.cpp. Nothing when no face is found.
std::optional<FontFile> findFontFile(const char* face, int weight, bool italic);

// A font made by createFont: its face, and whether its text is anti-aliased.
struct FontClose {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
struct Font {
    std::unique_ptr<TTF_Font, FontClose> face;
    bool antiAliased = false;
};
// The font a handle holds; nullptr for a bad handle.
const Font* findFont(Handle font);

// The DirectInput scan code readKeyboard reports for a key; 0 for a key without one.
std::uint8_t directInputCode(SDL_Scancode scancode);

// The keys the page's touch controls hold, and those tapped since the last call, marked in
// touched[] by scancode: touch_web.cpp; the desktop has none (touch_desktop.cpp).
void readTouchKeys(std::array<Uint8, SDL_NUM_SCANCODES>& touched);
// Opens the address in the player's browser: SDL_OpenURL on the desktop; in the page a new
// tab, once the finger that asked for it, if any, has lifted. false when it could not.
bool openInBrowser(const char* url);

// Whether the key is the kit's own, kept out of readKeyboard: F11, and Return from an
// Alt+Return until it is let go.
bool keptFromGame(SDL_Scancode scancode);

// Game controllers: started by init after the window, with the mappings of the player's
// gamecontrollerdb.txt in configFolder (when it is not empty), and closed by end. A
// controller is opened when SDL announces it and closed when it is unplugged.
void startGamepads(const std::string& configFolder);
void releaseGamepads();
void gamepadAdded(int deviceIndex);
void gamepadRemoved(SDL_JoystickID id);
// Sets in keys[] the codes of what the controllers hold down; leaves the others as they are.
void readGamepads(std::uint8_t keys[KeyCount]);

// Every sound silent, or back at its volume; the sounds play on either way.
void muteSound(bool muted);

// The picture and text part and the sound part: started by init after the window, and
// released by end before the window goes. Without sound (startSound false) the game goes
// on silently.
void startGraphics();
void releaseGraphics();
bool startSound();
void releaseSound();
// Starts the plays that waited for their sounds' decoding, where it has finished. Called
// once a frame.
void startDecodedSounds();
// Decodes sounds for a few milliseconds, oldest first, in the browser, which has no thread
// for it (sound_decoding_web.cpp). Called after each present.
void decodeSoundSlices();

} // namespace kit::sdl

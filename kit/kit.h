// The media kit: everything the game asks of the platform, and nothing else.
//
// The game links against this header only. Two backends implement it: the SDL2 one
// (kit/sdl/) that the real program runs on, and the recording one (kit/recording/)
// that the game's tests drive frame by frame.
//
// Every handle is a 32-bit signed integer; -1 means "nothing is loaded". Every operation
// accepts -1 or a handle that has been released, does nothing and returns -1 (or draws
// nothing), so a missing asset never stops the game.
//
// Text is UTF-8 throughout; the backends convert where a platform interface wants
// another encoding.
//
// The calls and arguments are those of the kit the game was first written on, so that the
// game's code calls it as it always did. Some of them stand only for that kit: every backend
// accepts them and they change nothing (the recording kit records them, as every call):
// - setLogFileEnabled: no backend keeps a log file; the game switches it off all the same.
// - setWindowed: the game is always in a window, which the player may make the whole screen
//   (the player's conveniences below).
// - setDrawTarget: there is only the back buffer.
// - loadPicture's and loadTiles' notForDevice, loadTiles' tilesDown (the tile count and the
//   tiles across make the cut), createFont's characterSet and edgeSize (and no font type
//   draws an edge).
#pragma once

#include <cstdint>

namespace kit {

using Handle = std::int32_t;
using Color = std::uint32_t;

inline constexpr Handle NoHandle = -1;

// Draw targets.
inline constexpr int BackBuffer = -2;

// Play types of playSound and playMusic.
inline constexpr int PlayWait = 0;       // returns when the sound has ended
inline constexpr int PlayBackground = 1; // returns at once
inline constexpr int PlayLoop = 3;       // loops in the background

// Number of entries of the keyboard array, one per DirectInput scan code.
inline constexpr int KeyCount = 256;

// --- Settings, made before init --------------------------------------------------------

int setLogFileEnabled(bool enabled);
int setWindowed(bool windowed);
// The window icon. 101 is the game's icon set, built into the program.
int setWindowIcon(int iconId);
int setWindowCaption(const char* caption);
// resizable: the user may resize the window; scaleToWindow: the 640 x 480 picture is
// scaled to fill it (aspect kept).
int setWindowResizable(bool resizable, bool scaleToWindow);
// The file extension of resource archives ("data" for the game); 1 to 63 characters,
// anything else brings back the default.
int setArchiveExtension(const char* extension);
// The key string of resource archives; only its first 12 bytes take effect. nullptr
// clears it, so that archives are read with the default key.
int setArchiveKey(const char* key);
// The folder that relative asset paths are read from, when it is not the working folder
// (an installed game reads its data from its installed data folder); nullptr or "" for
// the working folder.
int setDataFolder(const char* folder);

// --- Player conveniences, set before init ---------------------------------------------
//
// What players expect of a game today, none of which changes a frame of the game. The kit
// owns their keys: F11 and Alt+Return switch between the window and the whole screen (the
// 640 x 480 picture scaled with its aspect kept); neither key, nor the Return of Alt+Return,
// reaches readKeyboard. M mutes and unmutes every sound; the sounds go on playing silently,
// so the music is still in step when it is heard again. A game controller, plugged in before
// or while the game runs, is read by readKeyboard as keys: the d-pad and the left stick are
// the arrow keys, A is Z, B is C, X is Space, Start is Return and Back is Escape.

// The player's configuration folder: a gamecontrollerdb.txt there adds mappings for
// controllers that SDL does not know. nullptr or "" for none.
int setConfigFolder(const char* folder);

struct PlayerOptions {
    bool fullscreen = false;
    bool muted = false;
};
// Called with every option as it is now, each time the player changes one with its key.
using PlayerOptionsChanged = void (*)(PlayerOptions options);
// The options the game starts with, and whom to tell of the player's changes (nullptr for
// no one).
int setPlayerOptions(PlayerOptions options, PlayerOptionsChanged changed);

// --- Start and end ----------------------------------------------------------------------

// Opens the 640 x 480 window, starts graphics, sound and input, seeds random().
// 0 on success, -1 on failure (or when the kit is already started). Without a display it
// fails, on Linux saying so on standard error when none is named: SDL's dummy and offscreen
// drivers, which show nothing, are used only when SDL_VIDEODRIVER names them. Without a sound
// device the kit still starts, and every sound load fails.
int init();
// Closes the window and releases everything the kit holds: 0. Does nothing and returns -1
// when the kit was never started (or has already ended).
int end();
// Services the window's messages. 0 while the program may go on; -1 once the window has
// been closed or the kit is ending. While the window is inactive it waits here until the
// window is active again; in the page, which cannot wait, no steps are due until then.
int processMessages();
// The main window, as the owner of a message box; nullptr before init.
void* mainWindow();

// --- Frame ------------------------------------------------------------------------------

// Only the back buffer can be drawn on (-1 for any other target); see the top of this file.
int setDrawTarget(int target);
// How many steps of the game are due at this refresh of the display, asked once a refresh
// after processMessages: the game steps 60 times a second of real time on every display.
// One on a 60 Hz display; on a faster one, 0 on some refreshes, whose present shows the last
// step's picture again; on a slower one, 2 on some. Time lost to a long wait (a sound played
// to its end, an inactive window) is not made up: after it, one step.
int stepsDue();
// Shows the back buffer and waits for the display's next refresh.
int presentFrame();
// Clears the whole back buffer to black.
int clearFrame();
// Whether anyone sees the frames: false only where a game is played for its outcome alone,
// as the online board's verifier plays it, which then need not draw the playfield.
bool framesSeen();

// --- Keyboard ---------------------------------------------------------------------------

// Fills keys[0..255], indexed by DirectInput scan code: 1 = down now, 0 = up.
int readKeyboard(std::uint8_t keys[KeyCount]);

// --- Pictures and text ------------------------------------------------------------------

Handle loadPicture(const char* file, bool notForDevice);
// Cuts the picture into tileCount tiles of tileWidth x tileHeight, tilesAcross to a row,
// and writes one handle per tile into handles[] in row-major order. 0, or -1 when the file
// cannot be read or the top-left corner of a tile lies outside the picture; on failure
// every one of the tileCount handles is -1.
int loadTiles(const char* file, int tileCount, int tilesAcross, int tilesDown, int tileWidth,
              int tileHeight, Handle* handles, bool notForDevice);
// Draws the whole picture with its top-left corner at (x, y); transparent honours the
// picture's alpha.
int drawPicture(int x, int y, Handle picture, bool transparent);
// fontType 0 and -1 are plain: no anti-aliasing; any other type is anti-aliased. thickness
// maps to the weight 100 x thickness (thickness clamped to 1..9; a negative one: 400).
// reuse: a live font handle whose font the new one replaces under the same handle; -1 makes
// a new handle.
Handle createFont(const char* face, int size, int thickness, int fontType, int characterSet,
                  int edgeSize, bool italic, Handle reuse);
// Draws format (a printf format with one %d) filled with value, top-left at (x, y). -1 for
// a format that would read anything but one int (%s, %ld, two conversions...).
int drawText(int x, int y, Color color, Handle font, const char* format, int value);
// 0x00RRGGBB, each component clamped to 0..255.
Color color(int red, int green, int blue);

// --- Sound ------------------------------------------------------------------------------

// Decodes the whole sound; bufferCount (1 to 32) play buffers are used in turn by
// playSound. unionHandle: a live sound handle whose sound the new one replaces under the
// same handle; -1 makes a new handle.
Handle loadSound(const char* file, int bufferCount, Handle unionHandle);
// Keeps the compressed bytes in memory and decodes while playing; one play buffer. Only one
// streamed sound plays at a time: playing another stops it.
Handle loadStreamedSound(const char* file);
// Plays the sound's next buffer. fromTop: a buffer still playing restarts from the
// beginning; without it such a buffer is left alone and the call does nothing, and a
// buffer that is not playing goes on from its position (where stopSound left it, or
// setSoundPosition put it; a play that ran to its end leaves it at the start).
int playSound(Handle sound, int playType, bool fromTop);
// 1 while any buffer of the sound plays, 0 when none does, -1 for a bad handle.
int soundStatus(Handle sound);
int stopSound(Handle sound);
// Sets the play position, in milliseconds, of every buffer of the sound.
int setSoundPosition(int positionMs, Handle sound);
// Loads and plays a file without a handle of the caller's; a later call stops and
// replaces the previous one. It sounds together with every other sound.
int playMusic(const char* file, int playType);

// --- Clock and random numbers -----------------------------------------------------------

// Milliseconds since an arbitrary start, 1 ms resolution.
std::int32_t nowMs();
// A uniform integer from 0 to n inclusive (Mersenne Twister seeded at init); 0 for n <= 0.
int random(int n);
// Starts random()'s generator afresh from a seed: a game played for the online board draws
// the river the board's session chose.
void seedRandom(std::uint32_t seed);

// --- What the platform answers -------------------------------------------------------

// Sees every keyboard snapshot, clock reading and random number just before the game gets
// it, and may change it: a recorder keeps them, a replay answers with its own. It also
// decides whether a web address the game opens is opened.
struct AnswerFilter {
    virtual void keyboard(std::uint8_t keys[KeyCount]) = 0;
    virtual std::int32_t clock(std::int32_t ms) = 0;
    // value: what random(n) drew.
    virtual int random(int n, int value) = 0;
    // false while the keys are not the player's (a replay's), whose choices open nothing.
    virtual bool mayOpenUrl() = 0;

  protected:
    ~AnswerFilter() = default;
};
// nullptr: the answers go to the game as they are.
void setAnswerFilter(AnswerFilter* filter);

// --- Desktop ----------------------------------------------------------------------------

// A modal notice with a single OK button; blocks until it is closed. Without a display the
// text goes to standard error. On Linux a SIGTERM, SIGINT or SIGHUP closes the box, and
// then takes its usual course.
int messageBox(void* owner, const char* text, const char* caption);
// Opens a web address in the user's browser. 0 when handed on, -1 otherwise (also when the
// answer filter does not allow it).
int openUrl(const char* url);

} // namespace kit

// What the screens and play both use: the screen being run and the changes of screen that
// cross between them, the keyboard snapshot, the asset catalogue, the play state, the whole
// game's state that holds them, and the best-score file. It stands on the kit alone; the
// screens and play each stand on it and never include each other.
#pragma once

#include "kit/kit.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// --- The screen being run --------------------------------------------------------------

enum class SceneId : std::int32_t { Title = 0, Explanation = 1, Result = 2, Play = 3 };

// What crosses between the screens and play. startGame is play's (the title starts a game);
// enterResult is the screens' (play ends a game); updatePlay is play's (the screens' table
// holds it).
//
// Begins a game: loads the play assets on the first game of the run, lays out the board
// and the pieces, takes the best score (the file's, or this run's when greater), starts
// the clock and the game music and makes play the current screen. The river goes on from
// where the last game left it.
void startGame();
// Ends a game: raises and saves the best score when the game beat it, and shows the result.
void enterResult();
// The step of play, which the screens' table holds as play's: the river, the piece under
// control, the end of the game, the drawing.
void updatePlay();

// --- The keyboard snapshot ---------------------------------------------------------------

// The keys the game reads, by their scan codes (the kit's key codes).
enum class Key : std::uint8_t {
    Escape = 0x01,
    Return = 0x1C,
    Z = 0x2C,
    C = 0x2E,
    Space = 0x39,
    Up = 0xC8,
    Left = 0xCB,
    Right = 0xCD,
    Down = 0xD0,
};

// The keyboard as the game sees it: one snapshot of every key per step, and the one
// before it, so that a screen can tell a key held down from a key newly pressed.
class KeyInputData {
    // The two snapshots; current and previous take turns pointing at them.
    std::array<std::array<std::uint8_t, kit::KeyCount>, 2> keyArrays{};

  public:
    // Both snapshots all 0, current on the first array and previous on the second.
    KeyInputData();
    // A copy points into its own arrays, current at the same one of the two.
    KeyInputData(const KeyInputData& other);
    KeyInputData& operator=(const KeyInputData& other);

    // The one snapshot of the run, the game state's.
    static KeyInputData& instance();

    // Takes a new snapshot: the latest becomes the previous one, without copying.
    void update();

    // Down in the latest snapshot.
    bool held(Key key) const;
    // Down in the latest snapshot and not in the one before: true in exactly one step per
    // press, however long the key is held.
    bool newlyPressed(Key key) const;

    // One byte per scan code, 1 = down: the latest snapshot and the one before it. They
    // always point to different arrays.
    std::uint8_t* current;
    std::uint8_t* previous;
};

// --- The asset catalogue -----------------------------------------------------------------

// Every asset the game reads, each in its own kit handle for the whole run. A handle of -1
// holds nothing; the kit draws or plays nothing for it.
struct Assets {
    // Title screen.
    kit::Handle titlePicture = kit::NoHandle;
    kit::Handle titleCursorImage = kit::NoHandle;
    kit::Handle titleMusic = kit::NoHandle;
    kit::Handle titleConfirmSound = kit::NoHandle;
    // Explanation screen.
    kit::Handle explanationPicture = kit::NoHandle;
    kit::Handle explanationConfirmSound = kit::NoHandle;
    // Result screen.
    kit::Handle resultPicture = kit::NoHandle;
    kit::Handle resultCursorImage = kit::NoHandle;
    kit::Handle resultConfirmSound = kit::NoHandle;
    kit::Handle resultFont = kit::NoHandle;
    // The board's line under the menu: made the first time one is shown, so that a game
    // without a board loads nothing more.
    kit::Handle resultNoteFont = kit::NoHandle;
    // Play.
    kit::Handle grassImage = kit::NoHandle;
    kit::Handle riverImage = kit::NoHandle;
    kit::Handle uiImage = kit::NoHandle;
    kit::Handle gameFont = kit::NoHandle;
    std::array<kit::Handle, 4> masuTiles{kit::NoHandle, kit::NoHandle, kit::NoHandle,
                                         kit::NoHandle}; // 4 across, 1 down
    // 4 across, 2 down: standing, then jumping.
    std::array<kit::Handle, 8> kaeruTiles{kit::NoHandle, kit::NoHandle, kit::NoHandle,
                                          kit::NoHandle, kit::NoHandle, kit::NoHandle,
                                          kit::NoHandle, kit::NoHandle};
    kit::Handle hasuImage = kit::NoHandle;
    kit::Handle chooseImage = kit::NoHandle;
    kit::Handle gameMusic = kit::NoHandle;
    kit::Handle jumpSound = kit::NoHandle;
    kit::Handle itemSound = kit::NoHandle;
    bool playAssetsLoaded = false;
    // The title picture's failure is told on standard error once a run.
    bool titlePictureMissingTold = false;
};

// The three screens' groups: each handle that still holds -1 is loaded now, whatever the
// kit answers; a valid one is left alone. A failed load is thus tried again on the next
// entry to the screen, and a good one is never repeated.
void loadTitleAssets();
void loadExplanationAssets();
void loadResultAssets();

// The play group, loaded as a whole on the first game of the run only: a member that
// fails stays unusable for the rest of the run.
void loadPlayAssets();

// --- The play state ------------------------------------------------------------------------
//
// The playfield is the 640 x 480 window cut into cells of 64 x 64 pixels: 10 columns, of
// which 0 and 9 are the banks, and 8 board rows. The river scrolls down and the banks do
// not, so river row r is drawn at trunc((r + scrollFraction - 1) * 64) and bank row r at
// 64 * r - 64. Motion is counted in steps: positions and speeds are doubles added once a
// step; only the 60-second limit reads the clock.

inline constexpr int BoardColumns = 10;
inline constexpr int BoardRows = 8;

enum class CellKind : std::int32_t { Water = 0, LilyPad = 1, Bank = 2 };

// A board coordinate, column then row. It may lie off the board: the kaeru leaves through
// column 10 when it scores, and drifts below row 7 on a lily pad.
struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const Cell&) const = default;
};

// A screen position in pixels.
struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const PixelPoint&) const = default;
};

// A moving piece. The masu uses cell, target, progress and tile; the kaeru all six.
struct Piece {
    Cell cell;   // where it stands; while it moves, the cell it left
    Cell target; // where it moves to; equal to cell while it stands
    // Kaeru: the screen position of the bank end of a jump from or onto a bank, which does
    // not scroll with the river.
    PixelPoint bankPixel;
    // The part of the current move or jump covered; for the kaeru, after landing, the
    // pause that counts down to 0.
    double progress = 0;
    std::int32_t tile = 0; // the tile of the piece's strip it is drawn with
    bool longJump = false; // kaeru: a jump over two cells, at the slower speed
};

using Board = std::array<std::array<CellKind, BoardRows>, BoardColumns>;

// The play state, which lives for the whole run.
struct PlayState {
    // [column][row]. Columns 0 and 9 hold Bank in every row; the river Water or LilyPad.
    Board board{};
    Piece masu;
    Piece kaeru;
    // The piece under control: the kaeru when true, the masu when false.
    bool kaeruSelected = true;
    // The part of a row the river has moved since the last row shift, in [0, 1).
    double scrollFraction = 0;
    // Row shifts taken, modulo 6: the offset of the river picture.
    std::int32_t riverPhase = 0;
    std::int32_t score = 0;
    // At the start of every game, the greater of the best-score file's value and
    // bestOfRun; raised at the end of a game that beats it.
    std::int32_t bestScore = 0;
    // The best score the games of this run have set, the lowest value while none has. It
    // outlives a best-score file that cannot be written, or is lost, so that the player
    // keeps the score until the game is closed. A replay played with --replay must leave it
    // as it found it.
    std::int32_t bestOfRun = std::numeric_limits<std::int32_t>::min();
    // kit::nowMs at the start of the game, and the milliseconds since, taken every step.
    std::int32_t startTime = 0;
    std::int32_t elapsedMs = 0;
};
// --- The game's state --------------------------------------------------------------------

// Everything the game keeps from one step to the next, in one structure, so that putting the
// game back as the program starts it is one assignment (resetGame). The screens and the
// rules use the names below, which refer into it.
struct GameState {
    // The screen whose step the frame loop runs. Only the screens' entry routines change it;
    // a change made inside a step takes effect at the next step.
    SceneId currentScene = SceneId::Title;
    // The title's menu entry under the cursor: 0 = start a game, 1 = explanation.
    std::int32_t titleCursor = 0;
    // The result's menu entry under the cursor: 0 = back to the title, 1 = share.
    std::int32_t resultCursor = 0;
    // A line the result screen adds under its menu: what the online board made of the game.
    // The game without a board leaves it empty, and the screen as it always was.
    std::string resultNote;
    KeyInputData keys;
    Assets assets;
    PlayState play;
};
extern GameState gameState;

// The play state a board's game starts from: nothing that a game carries over to the next
// (the river's phase and scroll, the kaeru's last jump: what startGame leaves as it finds
// it) but the run's best score, which a replay's result line stands for. None of it is the
// player's choice: the game's board client makes it before each game for a board, and the
// runner's board-game rule, which the board's verifier plays by, holds a replay's start to it.
PlayState freshStart();

// The whole game as the program starts it, for a process that runs the game more than once:
// the headless runner, the board's verifier, the tests and the benchmarks. The kit's own
// state is the kit's to reset.
void resetGame();

inline SceneId& currentScene = gameState.currentScene;
inline std::int32_t& titleCursor = gameState.titleCursor;
inline std::int32_t& resultCursor = gameState.resultCursor;
inline std::string& resultNote = gameState.resultNote;
inline Assets& assets = gameState.assets;
inline PlayState& playState = gameState.play;
inline Board& board = playState.board;
inline Piece& masu = playState.masu;
inline Piece& kaeru = playState.kaeru;
inline bool& kaeruSelected = playState.kaeruSelected;
inline double& scrollFraction = playState.scrollFraction;
inline std::int32_t& riverPhase = playState.riverPhase;
inline std::int32_t& score = playState.score;
inline std::int32_t& bestScore = playState.bestScore;
inline std::int32_t& bestOfRun = playState.bestOfRun;
inline std::int32_t& startTime = playState.startTime;
inline std::int32_t& elapsedMs = playState.elapsedMs;

// --- The best-score file -----------------------------------------------------------------

// The best score, kept in "result.txt" in the working folder as the decimal digits of the
// value and nothing else.
//
// The stored value as atoi reads the file's first line, cut to 9 characters; 0 when the
// file cannot be opened or is empty.
std::int32_t loadBestScore();
// Makes value the file's whole content. A failure leaves the old file as it was and is told,
// with the value, the file's full path and the reason, on standard error and in a message
// box (a Windows player has no standard error to look at).
void saveBestScore(std::int32_t value);

// Makes content the whole of the file at path, or leaves the file as it was: the content
// goes to a new file of this process's own beside it, flushed to the disk, then renamed
// over it. false, with errno telling why, when it could not.
bool replaceFile(const char* path, std::string_view content);

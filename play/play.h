// Play: the river board, the masu and the kaeru, from the start of a game to its end.
//
// The playfield is the 640 x 480 window cut into cells of 64 x 64 pixels: 10 columns, of
// which 0 and 9 are the banks, and 8 board rows. The river scrolls down and the banks do
// not, so river row r is drawn at trunc((r + scrollFraction - 1) * 64) and bank row r at
// 64 * r - 64. Motion is counted in frames: positions and speeds are doubles added once a
// frame; only the 60-second limit reads the clock.
#pragma once

#include <array>
#include <cstdint>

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

// A moving piece. The masu uses cell, target, progress and frame; the kaeru all six.
struct Piece {
    Cell cell;   // where it stands; while it moves, the cell it left
    Cell target; // where it moves to; equal to cell while it stands
    // Kaeru: the screen position of the bank end of a jump from or onto a bank, which does
    // not scroll with the river.
    PixelPoint bankPixel;
    // The part of the current step or jump covered; for the kaeru, after landing, the
    // pause that counts down to 0.
    double progress = 0;
    std::int32_t frame = 0; // the tile drawn from the piece's strip
    bool longJump = false;  // kaeru: a jump over two cells, at the slower speed
};

// [column][row]. Columns 0 and 9 hold Bank in every row; the river holds Water or LilyPad.
extern std::array<std::array<CellKind, BoardRows>, BoardColumns> board;
extern Piece masu;
extern Piece kaeru;
// The piece under control: the kaeru when true, the masu when false.
extern bool kaeruSelected;
// The part of a row the river has moved since the last row shift, in [0, 1).
extern double scrollFraction;
// Row shifts taken, modulo 6: the offset of the river picture.
extern std::int32_t riverPhase;
extern std::int32_t score;
// Read from the best-score file at the start of every game.
extern std::int32_t bestScore;
// kit::nowMs at the start of the game, and the milliseconds since, taken every frame.
extern std::int32_t startTime;
extern std::int32_t elapsedMs;

// Begins a game: loads the play assets on the first game of the run, lays out the board
// and the pieces, reads the best score, starts the clock and the game music and makes play
// the current screen. The river goes on from where the last game left it.
void startGame();
// One frame of play: the river, the piece under control, the end of the game, the drawing.
void updatePlay();
// The control of each piece, for one frame in which it is under control.
void updateMasu();
void updateKaeru();

// What the rules share.
//
// The kaeru standing on the left bank in row 2, as every game starts it and as it comes
// back after a crossing or a fall.
void putKaeruAtStart();
// The cell is on the board and holds kind.
bool holds(Cell cell, CellKind kind);
// Z, C or Space newly pressed: hand control to the other piece.
bool switchKeyPressed();
// Draws the whole playfield from the play state, which it leaves alone.
void drawPlayfield();

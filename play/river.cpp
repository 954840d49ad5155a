// The step of play: the river scrolls, the board shifts a row at a time, the piece under
// control moves, and the game ends on time or with the masu at the bottom.
#include "kit/kit.h"
#include "play/play.h"

#include <cstdint>

namespace {

constexpr double scrollPerStep = 0.005; // a row every 200 steps
constexpr std::int32_t gameLengthMs = 60000;

void controlSelectedPiece() {
    if (kaeruSelected) {
        updateKaeru();
    } else {
        updateMasu();
    }
}

// Where the kaeru belongs to a bank, which does not scroll: the banks, and column 10 past
// the right one, where the hop off the right bank goes.
bool onBankColumn(std::int32_t column) {
    return column == 0 || column == BoardColumns - 1 || column == BoardColumns;
}

void shiftRow() {
    scrollFraction -= 1.0;
    riverPhase = (riverPhase + 1) % 6;
    // Row 7 is lost, row 0 stays until the new top row replaces it. The banks hold Bank in
    // every row, so they keep it.
    for (auto& column : board) {
        for (int row = BoardRows - 1; row > 0; --row) {
            column[row] = column[row - 1];
        }
    }
    if (!onBankColumn(kaeru.cell.x)) {
        ++kaeru.cell.y;
    }
    if (!onBankColumn(kaeru.target.x)) {
        ++kaeru.target.y;
    }
    ++masu.cell.y;
    ++masu.target.y;
    // One chance in four of a lily pad in each river cell of the new top row.
    for (int column = 1; column < BoardColumns - 1; ++column) {
        board[column][0] = kit::random(3) == 0 ? CellKind::LilyPad : CellKind::Water;
    }
}

void endGame() {
    kit::playMusic("sound/timeup.mp3", kit::PlayBackground);
    enterResult();
}

// The clock's count wraps round at 2^32 ms: the difference is taken round it too, so that
// a game that spans the wrap still lasts its 60 seconds.
std::int32_t millisecondsSince(std::int32_t start) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(kit::nowMs()) -
                                     static_cast<std::uint32_t>(start));
}

} // namespace

// Both ends can come in one step; the second changes nothing that is seen or heard. The
// step that ends the game still draws the playfield; drawing changes nothing of the game,
// so a run that shows no frames skips it.
void updatePlay() {
    scrollFraction += scrollPerStep;
    if (scrollFraction >= 1.0) {
        shiftRow();
    }
    controlSelectedPiece();
    if (masu.cell.y > 6) {
        endGame();
    }
    elapsedMs = millisecondsSince(startTime);
    if (elapsedMs > gameLengthMs) {
        endGame();
    }
    if (kit::framesSeen()) {
        drawPlayfield();
    }
}

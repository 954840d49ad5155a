// The playfield, drawn from scratch every step of play: river, banks, masu, lily pads,
// kaeru, overlay and the three numbers. Every pixel position is computed in doubles in
// the order its formula is written and truncated toward zero; differences of cell
// coordinates are taken in integers first.
#include "kit/kit.h"
#include "play/play.h"

#include <cstdint>

namespace {

constexpr int cellSize = 64;
constexpr int riverPeriod = 384; // the river picture repeats every six rows
constexpr kit::Color black = 0;

std::int32_t trunc(double pixels) {
    return static_cast<std::int32_t>(pixels);
}

// Where river row `row` is drawn.
std::int32_t riverY(std::int32_t row) {
    return trunc((row + scrollFraction - 1) * cellSize);
}

// A piece on its way from cell to target: in river coordinates with scroll =
// scrollFraction, in bank coordinates with scroll = 0.
PixelPoint between(const Piece& piece, double scroll) {
    return {trunc(((piece.target.x - piece.cell.x) * piece.progress + piece.cell.x) * cellSize),
            trunc(((piece.target.y - piece.cell.y) * piece.progress + piece.cell.y + scroll - 1) *
                  cellSize)};
}

PixelPoint masuPosition() {
    if (masu.cell == masu.target) {
        return {cellSize * masu.cell.x, riverY(masu.cell.y)};
    }
    return between(masu, scrollFraction);
}

PixelPoint kaeruPosition() {
    const Cell cell = kaeru.cell;
    const Cell target = kaeru.target;
    if (cell == target) {
        // The banks do not scroll.
        if (cell.x == 0 || cell.x == BoardColumns - 1) {
            return {cellSize * cell.x, cellSize * cell.y - cellSize};
        }
        return {cellSize * cell.x, riverY(cell.y)};
    }
    // The hop off the right bank, and steps along the left bank, stay with the bank.
    if (cell.x == BoardColumns - 1 || (cell.x == 0 && target.x == 0)) {
        return between(kaeru, 0);
    }
    // A jump from or onto a bank takes that end from bankPixel.
    PixelPoint start{cellSize * cell.x, riverY(cell.y)};
    PixelPoint end{cellSize * target.x, riverY(target.y)};
    if (cell.x == 0) {
        start = kaeru.bankPixel;
    } else if (target.x == 0 || target.x == BoardColumns - 1) {
        end = kaeru.bankPixel;
    }
    return {trunc((end.x - start.x) * kaeru.progress + start.x),
            trunc((end.y - start.y) * kaeru.progress + start.y)};
}

// The piece's tile, and the marker over it when it is under control.
void drawPiece(PixelPoint at, kit::Handle tile, bool selected) {
    kit::drawPicture(at.x, at.y, tile, true);
    if (selected) {
        kit::drawPicture(at.x, at.y, assets.chooseImage, true);
    }
}

} // namespace

void drawPlayfield() {
    const std::int32_t riverTop = trunc((riverPhase + scrollFraction) * cellSize);
    kit::drawPicture(0, riverTop - riverPeriod, assets.riverImage, true);
    kit::drawPicture(0, riverTop, assets.riverImage, true);
    kit::drawPicture(0, 0, assets.grassImage, true);
    drawPiece(masuPosition(), assets.masuTiles[masu.tile], !kaeruSelected);
    for (int column = 0; column < BoardColumns; ++column) {
        for (int row = 0; row < BoardRows; ++row) {
            if (board[column][row] == CellKind::LilyPad) {
                kit::drawPicture(cellSize * column, riverY(row), assets.hasuImage, true);
            }
        }
    }
    drawPiece(kaeruPosition(), assets.kaeruTiles[kaeru.tile], kaeruSelected);
    kit::drawPicture(0, 0, assets.uiImage, true);
    // Whole seconds left, truncated toward zero: 59 from the first millisecond, -1 after
    // a stall past 61 s. Taken in 64 bits, where no clock value overflows.
    const auto secondsLeft = static_cast<int>((std::int64_t{60000} - elapsedMs) / 1000);
    kit::drawText(100, 432, black, assets.gameFont, "%d", secondsLeft);
    kit::drawText(372, 400, black, assets.gameFont, "%d", score);
    kit::drawText(372, 432, black, assets.gameFont, "%d", bestScore);
}

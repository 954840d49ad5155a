// The kaeru: jumps of one or two cells onto lily pads, the banks and the masu; a crossing
// to the right bank scores, and a kaeru carried off the bottom starts again.
#include "kit/kit.h"
#include "play/play.h"

#include <optional>

namespace {

constexpr double jumpPerStep = 0.06; // lands in the 17th step
// 0.027 one unit in the last place below the double nearest it, so that a long jump's
// positions come out to the pixel; it lands in the 38th step either way.
constexpr double longJumpPerStep = 0.026999999999999996;
constexpr double landingPause = 0.25; // three steps
constexpr int crossingPoints = 2000;
constexpr int lowestJumpRow = 6;
constexpr std::int32_t rightBankX = 576;

// Lily pads, the banks and the masu; water without the masu, and anything off the board,
// is not.
bool isLandingPlace(Cell cell) {
    return holds(cell, CellKind::LilyPad) || holds(cell, CellKind::Bank) || cell == masu.cell;
}

// The bank row r as the window shows it.
std::int32_t bankY(std::int32_t row) {
    return 64 * row - 64;
}

// A jump over `distance` cells (1 or 2) in the direction (h, v) of the keys. Horizontal
// jumps go along `row` and their column limits are the board's edges; vertical ones keep
// the column and stay between the top row and row 6.
std::optional<Cell> jumpTarget(int h, int v, int distance, int row) {
    const auto [c, r] = kaeru.cell;
    if (h != 0) {
        const Cell target{c + h * distance, row};
        return isLandingPlace(target) ? std::optional(target) : std::nullopt;
    }
    // Row 0 counts once it is half in view, except from the left bank.
    const int topRow = c >= 1 && scrollFraction >= 0.5 ? 0 : 1;
    const Cell target{c, r - v * distance};
    const bool rowAllowed = v > 0 ? target.y >= topRow : target.y <= lowestJumpRow;
    return rowAllowed && isLandingPlace(target) ? std::optional(target) : std::nullopt;
}

// The bank end of a jump from or onto a bank, which the drawing needs because the banks do
// not scroll; the kaeru's own bank row when it leaves the left bank.
void setBankPixel(int h, int row) {
    if (h < 0 && kaeru.target.x == 0) {
        kaeru.bankPixel = {0, bankY(row)};
    } else if (h > 0 && kaeru.cell.x == 0) {
        kaeru.bankPixel = {0, bankY(kaeru.cell.y)};
    } else if (h > 0 && kaeru.target.x == BoardColumns - 1) {
        kaeru.bankPixel = {rightBankX, bankY(row)};
    }
}

// Only a pure direction jumps: one arrow, or two that do not cancel or cross.
bool jump(int row) {
    const KeyInputData& keys = KeyInputData::instance();
    const int v = (keys.held(Key::Up) ? 1 : 0) - (keys.held(Key::Down) ? 1 : 0);
    const int h = (keys.held(Key::Right) ? 1 : 0) - (keys.held(Key::Left) ? 1 : 0);
    if ((h == 0) == (v == 0)) {
        return false;
    }
    // Up 4, left 5, down 6, right 7: the jumping tiles.
    const std::int32_t tile = v > 0 ? 4 : h < 0 ? 5 : v < 0 ? 6 : 7;
    for (int distance : {1, 2}) {
        if (const std::optional<Cell> target = jumpTarget(h, v, distance, row)) {
            kaeru.target = *target;
            kaeru.tile = tile;
            kaeru.longJump = distance == 2;
            setBankPixel(h, row);
            kit::playSound(assets.jumpSound, kit::PlayBackground, true);
            return true;
        }
    }
    return false;
}

void readKeys() {
    // The river row nearest the kaeru's fixed place on the left bank, for horizontal jumps
    // and the hop.
    const int row = kaeru.cell.x == 0 && scrollFraction >= 0.5 ? kaeru.cell.y - 1 : kaeru.cell.y;
    // On the right bank the kaeru hops off by itself, and scores when it lands.
    if (kaeru.cell.x > 8) {
        kaeru.target = {kaeru.cell.x + 1, row};
        kaeru.tile = 7;
        kaeru.longJump = false;
        return;
    }
    if (switchKeyPressed()) {
        // Standing on the masu, the kaeru keeps control: the masu cannot swim away with it.
        if (kaeru.target != masu.cell) {
            kaeruSelected = false;
        }
        return;
    }
    if (jump(row)) {
        return;
    }
    // Carried below the lowest row it may jump from, with no way up: back to the start.
    if (kaeru.cell.y > lowestJumpRow) {
        putKaeruAtStart();
    }
}

} // namespace

void putKaeruAtStart() {
    kaeru.cell = kaeru.target = Cell{0, 2};
    kaeru.progress = 0;
    kaeru.tile = 1;
}

void updateKaeru() {
    if (kaeru.cell != kaeru.target) {
        kaeru.progress += kaeru.longJump ? longJumpPerStep : jumpPerStep;
        if (kaeru.progress < 1.0) {
            return;
        }
        kaeru.tile -= 4;
        kaeru.cell = kaeru.target;
        kaeru.progress = 1.0;
        if (kaeru.target.x < BoardColumns) {
            kaeru.progress -= landingPause;
            return;
        }
        // The hop off the right bank has landed: a crossing. The kaeru may jump again at
        // once.
        kit::playSound(assets.itemSound, kit::PlayBackground, true);
        score += crossingPoints;
        putKaeruAtStart();
    } else if (kaeru.progress > 0) {
        kaeru.progress -= landingPause;
        return;
    }
    readKeys();
}

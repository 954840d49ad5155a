// The masu: one cell at a time in eight directions, through open water only.
#include "play/play.h"

namespace {

constexpr double movePerStep = 0.045; // a move takes 24 steps

// A move tried from the keys: it passes when its keys are held, its row may be entered and
// its target is water.
struct Move {
    bool keysHeld;
    bool rowAllowed;
    Cell target;
    std::int32_t tile;
};

void startNextMove() {
    const KeyInputData& keys = KeyInputData::instance();
    const bool up = keys.held(Key::Up);
    const bool down = keys.held(Key::Down);
    const bool left = keys.held(Key::Left);
    const bool right = keys.held(Key::Right);
    const auto [c, r] = masu.cell;
    // Row 0 is more than half hidden above the window until the river has moved half a row.
    const int topRow = scrollFraction >= 0.5 ? 0 : 1;
    const bool mayGoUp = r - 1 >= topRow;
    // In this order; a later move that passes replaces an earlier one.
    const Move moves[] = {
        {up, mayGoUp, {c, r - 1}, 0},
        {left, true, {c - 1, r}, 1},
        {right, true, {c + 1, r}, 3},
        {down, true, {c, r + 1}, 2},
        {up && left, mayGoUp, {c - 1, r - 1}, 1},
        {up && right, mayGoUp, {c + 1, r - 1}, 3},
        {down && left, true, {c - 1, r + 1}, 1},
        {down && right, true, {c + 1, r + 1}, 3},
    };
    for (const Move& move : moves) {
        if (move.keysHeld && move.rowAllowed && holds(move.target, CellKind::Water)) {
            masu.target = move.target;
            masu.tile = move.tile;
        }
    }
}

} // namespace

// Keys are read only when the masu stands or its move arrives; whatever is pressed during
// a move is not seen.
void updateMasu() {
    if (masu.cell != masu.target && masu.progress <= 1.0) {
        masu.progress += movePerStep;
        return;
    }
    masu.cell = masu.target;
    masu.progress = 0;
    if (switchKeyPressed()) {
        kaeruSelected = true;
        return;
    }
    startNextMove();
}

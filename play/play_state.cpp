#include "kit/kit.h"
#include "play/play.h"

#include <algorithm>

namespace {

constexpr Cell masuStart{5, 2};

void layOutBoard() {
    for (auto& column : board) {
        column.fill(CellKind::Water);
    }
    board.front().fill(CellKind::Bank);
    board.back().fill(CellKind::Bank);
    // Nine draws, which may repeat a cell: 1 to 9 lily pads in columns 1 to 8, rows 1 to 6.
    for (int pad = 0; pad < 9; ++pad) {
        const int column = 1 + kit::random(7); // the column is drawn first
        const int row = 1 + kit::random(5);
        board[column][row] = CellKind::LilyPad;
    }
}

} // namespace

void startGame() {
    loadPlayAssets();
    layOutBoard();

    putKaeruAtStart();

    masu.tile = 0;
    // The masu swims: a lily pad scattered onto its cell goes.
    board[masuStart.x][masuStart.y] = CellKind::Water;
    masu.cell = masu.target = masuStart;
    masu.progress = 0;

    kaeruSelected = true;
    bestScore = std::max(loadBestScore(), bestOfRun);
    score = 0;
    startTime = kit::nowMs();
    kit::playSound(assets.gameMusic, kit::PlayLoop, true);
    currentScene = SceneId::Play;
}

bool holds(Cell cell, CellKind kind) {
    return cell.x >= 0 && cell.x < BoardColumns && cell.y >= 0 && cell.y < BoardRows &&
           board[cell.x][cell.y] == kind;
}

bool switchKeyPressed() {
    const KeyInputData& keys = KeyInputData::instance();
    return keys.newlyPressed(Key::Z) || keys.newlyPressed(Key::C) || keys.newlyPressed(Key::Space);
}

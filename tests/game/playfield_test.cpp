// The playfield's drawing: where each picture goes, in which order, and the numbers.
#include "tests/game/play_test.h"

#include <gmock/gmock.h>

#include <functional>

using recording::line;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using PlayfieldTest = PlayTest;

// Both kinds of call are fetched together because the tests check their order relative to each
// other, not just their arguments.
std::vector<std::string> drawLines() {
    return recording::linesNamed({"drawPicture", "drawText"});
}

// Where a picture was drawn, in order.
std::vector<PixelPoint> drawnAt(kit::Handle picture) {
    std::vector<PixelPoint> points;
    for (const std::string& text : recording::linesNamed({"drawPicture"})) {
        int x = 0;
        int y = 0;
        int handle = 0;
        // Only the first three arguments are parsed; the handle then picks out the wanted picture,
        // so the result keeps the drawing order and repeats.
        if (std::sscanf(text.c_str(), "drawPicture(%d, %d, %d", &x, &y, &handle) == 3 &&
            handle == picture) {
            points.push_back({x, y});
        }
    }
    return points;
}

TEST_F(PlayfieldTest, EverythingIsDrawnInOrderWithTheMarkerOnThePieceUnderControl) {
    startPlay();
    clearRiver();
    // Column first, then row. The pads are expected column by column and downwards within a
    // column, so (2, 4) is drawn before (3, 0) and (3, 1), whatever the order here.
    board[3][1] = board[3][0] = board[2][4] = CellKind::LilyPad;
    kaeru.cell = kaeru.target = {3, 1};
    kaeru.tile = 3;
    masu.tile = 2;
    score = 4000;
    bestScore = 6000;
    elapsedMs = 12345;
    // A cell is 64 pixels, so this moves everything that scrolls down by 16. Row 1 is at the top
    // of the screen at scroll 0: a pad in row 4 lands at 3 * 64 + 16 = 208, one in row 0 at -48.
    // The river lies at 2 * 64 + 16 = 144, with a second copy 384 higher at -240.
    scrollFraction = 0.25;
    riverPhase = 2;

    drawPlayfield();

    // The marker follows the kaeru directly and shares its position. The grass covers the river
    // but not the pieces, and the numbers come after the panel they stand on. The time is (60000 -
    // 12345) / 1000, cut to 47.
    const std::vector<std::string> kaeruUnderControl = {
        line("drawPicture", 0, -240, assets.riverImage, true),
        line("drawPicture", 0, 144, assets.riverImage, true),
        line("drawPicture", 0, 0, assets.grassImage, true),
        line("drawPicture", 320, 80, assets.masuTiles[2], true),
        line("drawPicture", 128, 208, assets.hasuImage, true),
        line("drawPicture", 192, -48, assets.hasuImage, true),
        line("drawPicture", 192, 16, assets.hasuImage, true),
        line("drawPicture", 192, 16, assets.kaeruTiles[3], true),
        line("drawPicture", 192, 16, assets.chooseImage, true),
        line("drawPicture", 0, 0, assets.uiImage, true),
        line("drawText", 100, 432, 0u, assets.gameFont, "%d", 47),
        line("drawText", 372, 400, 0u, assets.gameFont, "%d", 4000),
        line("drawText", 372, 432, 0u, assets.gameFont, "%d", 6000),
    };
    EXPECT_THAT(drawLines(), ElementsAreArray(kaeruUnderControl));

    SetUp();
    startPlay();
    clearRiver();
    kaeruSelected = false;
    drawPlayfield();
    // Exactly one marker may be drawn, so this also fails if the kaeru still has one.
    EXPECT_THAT(drawnAt(assets.chooseImage), ElementsAre(PixelPoint{320, 64}));
    // With no lily pads, two river pictures and the grass take indexes 0 to 2. The masu is then at
    // 3 with its marker right behind it, before the kaeru.
    EXPECT_EQ(drawLines()[3], line("drawPicture", 320, 64, assets.masuTiles[0], true));
    EXPECT_EQ(drawLines()[4], line("drawPicture", 320, 64, assets.chooseImage, true));
}

struct PositionCase {
    const char* what;
    std::function<void()> arrange;
    // A function rather than a handle, because the tile depends on the piece's state and is looked
    // up only after the case has been arranged.
    std::function<kit::Handle()> picture;
    // Every place the picture is drawn at, in drawing order; an extra or missing one fails the
    // case.
    std::vector<PixelPoint> at;
};

// 23 steps of 0.045 from 0: the masu's progress in the last frame of a step.
double pastTheTarget() {
    double progress = 0;
    for (int frame = 0; frame < 23; ++frame) {
        // Added up step by step instead of multiplied, so that the rounding builds up as it does
        // over the frames of a step.
        progress += 0.045;
    }
    return progress;
}

// Positions are cut to whole pixels. At phase 5 and scroll 0.999 the river is at 320 + 63.936,
// drawn at 383, and its upper copy exactly 384 higher at -1.
TEST_F(PlayfieldTest, EachPictureGoesWhereTheScrollAndThePiecesPutIt) {
    const auto river = [] { return assets.riverImage; };
    const auto hasu = [] { return assets.hasuImage; };
    const auto masuTile = [] { return assets.masuTiles[masu.tile]; };
    const auto kaeruTile = [] { return assets.kaeruTiles[kaeru.tile]; };
    const auto scroll = [](double fraction, int phase = 0) {
        scrollFraction = fraction;
        riverPhase = phase;
    };
    // On a bank the kaeru ignores the scroll; on the water it moves with it. A hop between the two
    // runs in a straight line between bankPixel and the scrolled cell: from (0, 64) towards (64,
    // 38.4), half-way is (32, 51.2), drawn at (32, 51). Cases that pass an empty bankPixel do not
    // depend on it.
    const auto kaeruAt = [](Cell cell, Cell target, double progress, PixelPoint bankPixel,
                            double fraction) {
        // The arguments are captured by value because the returned function runs long after this
        // call has ended.
        return [=] {
            kaeru.cell = cell;
            kaeru.target = target;
            kaeru.progress = progress;
            kaeru.bankPixel = bankPixel;
            scrollFraction = fraction;
        };
    };
    // Progress is not held at 1: at 1.035 a step to the right covers 66.24 pixels, so the masu is
    // drawn at 322, two pixels past its target at 320. Upwards, 128 - 66.24 gives 61.
    const auto masuAt = [](Cell cell, Cell target, double progress, double fraction) {
        return [=] {
            masu.cell = cell;
            masu.target = target;
            masu.progress = progress;
            scrollFraction = fraction;
        };
    };
    const auto lilyPadsInRows0And1And7 = [](double fraction) {
        return [=] {
            // Row 0 lies above the screen at scroll 0 and slides in as the scroll grows, so it has
            // to be drawn too.
            board[4][0] = board[4][1] = board[4][7] = CellKind::LilyPad;
            scrollFraction = fraction;
        };
    };
    const PositionCase cases[] = {
        {"the river at scroll 0, phase 0", [=] { scroll(0); }, river, {{0, -384}, {0, 0}}},
        {"the river at scroll 0.5, phase 5", [=] { scroll(0.5, 5); }, river, {{0, -32}, {0, 352}}},
        {"the river at scroll 0.999, phase 5",
         [=] { scroll(0.999, 5); },
         river,
         {{0, -1}, {0, 383}}},
        {"lily pads at scroll 0",
         lilyPadsInRows0And1And7(0),
         hasu,
         {{256, -64}, {256, 0}, {256, 384}}},
        {"lily pads at scroll 0.5",
         lilyPadsInRows0And1And7(0.5),
         hasu,
         {{256, -32}, {256, 32}, {256, 416}}},
        {"the kaeru on the left bank, row 2",
         kaeruAt({0, 2}, {0, 2}, 0, {}, 0.7),
         kaeruTile,
         {{0, 64}}},
        {"the kaeru on the right bank, row 4",
         kaeruAt({9, 4}, {9, 4}, 0.5, {}, 0.3),
         kaeruTile,
         {{576, 192}}},
        {"the kaeru on a lily pad", kaeruAt({3, 4}, {3, 4}, 0, {}, 0.3), kaeruTile, {{192, 211}}},
        {"the kaeru half-way off the left bank",
         kaeruAt({0, 2}, {1, 1}, 0.5, {0, 64}, 0.6),
         kaeruTile,
         {{32, 51}}},
        {"the kaeru on its way onto the left bank",
         kaeruAt({1, 3}, {0, 3}, 0.3, {0, 128}, 0.25),
         kaeruTile,
         {{44, 139}}},
        {"the kaeru on its way onto the right bank",
         kaeruAt({7, 5}, {9, 5}, 0.4, {576, 256}, 0.5),
         kaeruTile,
         {{499, 275}}},
        {"the kaeru stepping along the left bank",
         kaeruAt({0, 2}, {0, 1}, 0.5, {}, 0.9),
         kaeruTile,
         {{0, 32}}},
        {"the kaeru hopping off the right bank",
         kaeruAt({9, 4}, {10, 4}, 0.42, {}, 0.9),
         kaeruTile,
         {{602, 192}}},
        {"the kaeru between lily pads",
         kaeruAt({2, 3}, {4, 3}, 0.5, {}, 0.1),
         kaeruTile,
         {{192, 134}}},
        {"the kaeru drifted below the board",
         kaeruAt({3, 9}, {3, 9}, 0, {}, 0.5),
         kaeruTile,
         {{192, 544}}},
        {"the masu standing", masuAt({4, 3}, {4, 3}, 0, 0.3), masuTile, {{256, 147}}},
        {"the masu on a diagonal step", masuAt({4, 3}, {5, 4}, 0.5, 0.3), masuTile, {{288, 179}}},
        {"the masu a frame past its target",
         masuAt({4, 3}, {5, 3}, pastTheTarget(), 0),
         masuTile,
         {{322, 128}}},
        {"the masu past its target upwards",
         masuAt({4, 3}, {4, 2}, pastTheTarget(), 0),
         masuTile,
         {{256, 61}}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        startPlay();
        clearRiver();
        // This has to come last: startPlay and clearRiver would overwrite the pieces and the board
        // it sets.
        c.arrange();

        drawPlayfield();

        EXPECT_THAT(drawnAt(c.picture()), ElementsAreArray(c.at));
    }
}

TEST_F(PlayfieldTest, TheSecondsLeftAreTruncatedTowardZero) {
    // The value is (60000 - elapsed) / 1000 without its fraction, so 60999 still shows 0 and 61000
    // is the first to show -1. For the smallest 32-bit value the difference is 2147543648, which
    // no longer fits in 32 bits, yet the result must be 2147543.
    const std::pair<std::int32_t, int> cases[] = {
        {0, 60},
        {1, 59},
        {1000, 59},
        {1001, 58},
        {59000, 1},
        {59001, 0},
        {60000, 0},
        {60999, 0},
        {61000, -1},
        {61999, -1},
        {62000, -2},
        {-1000, 61},
        {-2147483647 - 1, 2147543},
    };
    for (const auto& [elapsed, seconds] : cases) {
        SCOPED_TRACE(elapsed);
        SetUp();
        startPlay();
        elapsedMs = elapsed;
        drawPlayfield();
        // The time is the first text drawn; the score and the best score follow it.
        EXPECT_EQ(recording::linesNamed({"drawText"}).front(),
                  line("drawText", 100, 432, 0u, assets.gameFont, "%d", seconds));
    }
}

TEST_F(PlayfieldTest, DrawingChangesNothing) {
    startPlay();
    // In the middle of a hop onto the bank, so that drawing has to work out a position between two
    // places without storing it in the piece.
    kaeru.cell = {1, 3};
    kaeru.target = {0, 3};
    kaeru.progress = 0.5;
    const std::vector<std::string> before = boardRows();
    const Piece kaeruBefore = kaeru;
    const Piece masuBefore = masu;
    drawPlayfield();
    EXPECT_EQ(boardRows(), before);
    EXPECT_EQ(kaeru.cell, kaeruBefore.cell);
    EXPECT_EQ(kaeru.progress, kaeruBefore.progress);
    EXPECT_EQ(masu.cell, masuBefore.cell);
}

} // namespace

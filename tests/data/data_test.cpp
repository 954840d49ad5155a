// The game's pictures as the build lays them out for the game: where the game finds them,
// their sizes and tiles, where they are transparent, the river's period, and the menus
// placed where the screens draw their cursors.
#include "archive/archive.h"
#include "assets/icon/window_icon.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The build passes these three folders in as macros. GameDir is the folder the game reads from,
// packed or loose; the other two hold the pictures and icons as loose files, the reference the
// tests compare against.
const fs::path GameDir = LILYHOP_GAME_DIR;
const fs::path BuiltImages = LILYHOP_BUILT_IMAGES;
const fs::path BuiltIcons = LILYHOP_BUILT_ICONS;

// Compared as a whole with the archive's members below, so a picture added to the archive or taken
// out of it has to be changed here too.
const std::vector<std::string> PictureNames = {
    "title.png", "cursor.png", "explain_back.png", "result.png", "grass.png", "river.png",
    "ui.png",    "masu.png",   "kaeru.png",        "hasu.png",   "choose.png"};

// Gives an empty vector both for a file that cannot be opened and for an empty one, so a caller
// that needs the difference from real contents checks empty() itself.
Bytes readLooseFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture's bytes as the game reads them: through the archive-aware file layer, from
// the game's folder, with the game's key.
Bytes readGameFile(const std::string& name) {
    // Set before openFile, because the path goes through a folder named image, and in the packed
    // layout the disk holds image.data in its place.
    archive::setArchiveExtension("data");
    archive::setArchiveKey(LILYHOP_ARCHIVE_KEY);
    const std::unique_ptr<archive::File> file =
        archive::openFile((GameDir / "image" / name).string());
    // The empty result stands for failure: decode turns it into a picture of 0 x 0, and the size
    // checks then report it.
    if (!file) {
        return {};
    }
    Bytes bytes(static_cast<std::size_t>(file->size()));
    // Items of one byte make the returned count a number of bytes, so a short read shrinks the
    // vector instead of leaving zeros at its end.
    bytes.resize(file->read(bytes.data(), 1, bytes.size()));
    return bytes;
}

// The four bytes lie in memory in the order of SDL_PIXELFORMAT_RGBA32, which lets decode view a
// surface's pixels as an array of Rgba. Another data member or another order would break that
// cast.
struct Rgba {
    std::uint8_t red, green, blue, alpha;
    // The weights add up to 1000, so the result stays in 0 to 255: white gives 255, and pure green
    // gives 587 * 255 / 1000 = 149, rounded down. Alpha plays no part.
    int luminance() const { return (299 * red + 587 * green + 114 * blue) / 1000; }
};

// A decoded picture, one Rgba per pixel, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    // Holds width * height entries after a successful decode and none after a failed one, when
    // both sizes are 0.
    std::vector<Rgba> pixels;

    // No bounds check: x must be below width and y below height. In a picture 640 wide, (640, 0)
    // is index 640, which is already the first pixel of row 1.
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Whether every pixel of the rectangle passes the test.
    template <typename Test> bool all(int x, int y, int w, int h, Test test) const {
        // Stops at the first pixel that fails. A rectangle without pixels passes, so a size check
        // has to come first where an unread picture must not slip through.
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                if (!test(at(column, row))) {
                    return false;
                }
            }
        }
        return true;
    }
    // The share of the rectangle's pixels that pass the test.
    template <typename Test> double share(int x, int y, int w, int h, Test test) const {
        int passing = 0;
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                passing += test(at(column, row)) ? 1 : 0;
            }
        }
        // The cast comes before the division, so the share keeps its fraction. A rectangle of no
        // area gives 0.0 / 0, which is NaN and fails each EXPECT_GT it is used in.
        return static_cast<double>(passing) / (w * h);
    }
};

// Each failure on the way gives back the 0 x 0 picture rather than an error, so the tests that use
// the result see it as a wrong size.
Picture decode(const Bytes& bytes) {
    Picture picture;
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 hands the stream to IMG_Load_RW, which closes it even when loading fails. The stream
    // only points into bytes, which stays alive for the whole call.
    SDL_Surface* loaded = stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr;
    if (loaded == nullptr) {
        return picture;
    }
    // Whatever format the PNG had, this makes a separate surface of four bytes a pixel, so the
    // loaded one can be freed before the result is checked.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) {
        return picture;
    }
    picture.width = rgba->w;
    picture.height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        // The pitch is in bytes and may include padding, so a row's start is computed from it and
        // not from the width. With a pitch of 2560, row 2 starts at pixel 2 * 2560 / 4 = 1280;
        // copying only w pixels leaves any padding out.
        const auto* row = static_cast<const Rgba*>(rgba->pixels) + y * rgba->pitch / 4;
        picture.pixels.insert(picture.pixels.end(), row, row + rgba->w);
    }
    SDL_FreeSurface(rgba);
    return picture;
}

// Each picture is decoded once per run, on first use, and a failed decode is kept as well. Entries
// of a std::map do not move, so a returned reference stays good while other pictures are added,
// and tests can hold two at a time.
const Picture& picture(const std::string& name) {
    static std::map<std::string, Picture> decoded;
    auto found = decoded.find(name);
    if (found == decoded.end()) {
        found = decoded.emplace(name, decode(readGameFile(name))).first;
    }
    return found->second;
}

// This and clear test the two ends exactly: a half-transparent edge pixel, say alpha 128, is
// neither opaque nor clear.
bool opaque(const Rgba& pixel) {
    return pixel.alpha == 255;
}
bool clear(const Rgba& pixel) {
    return pixel.alpha == 0;
}

// --- Where the game finds its pictures ----------------------------------------------------

TEST(GameData, LaidOutAsTheBuildChose) {
    const bool archivePresent = fs::exists(GameDir / "image.data");
    const bool loosePresent = fs::exists(GameDir / "image");
    // Both are checked, so a leftover from the other layout fails too: with LILYHOP_LOOSE_DATA at
    // 0, image.data must be there and the image folder must not.
    EXPECT_EQ(archivePresent, !LILYHOP_LOOSE_DATA);
    EXPECT_EQ(loosePresent, static_cast<bool>(LILYHOP_LOOSE_DATA));
}

TEST(GameData, EveryPictureReadsAsBuilt) {
    for (const std::string& name : PictureNames) {
        const Bytes built = readLooseFile(BuiltImages / name);
        // Without this, a picture missing from both places would compare as two equal empty
        // vectors and pass.
        ASSERT_FALSE(built.empty()) << name;
        EXPECT_EQ(readGameFile(name), built) << name;
    }
}

TEST(GameData, ArchiveIsTheNewestVersionAndHoldsThePicturesOnly) {
    // An ordinary if on a build constant, so the code below is compiled in both layouts.
    // GTEST_SKIP returns from the test.
    if (LILYHOP_LOOSE_DATA) {
        GTEST_SKIP() << "this build lays the pictures out as loose files";
    }
    const archive::ArchivePtr packed =
        archive::loadArchiveTables((GameDir / "image.data").string(), LILYHOP_ARCHIVE_KEY);
    ASSERT_TRUE(packed);
    EXPECT_EQ(archive::archiveVersion(*packed), archive::NewestVersion);
    std::set<std::string> members;
    for (const archive::ListedEntry& listed : archive::listEntries(*packed)) {
        members.insert(listed.path);
    }
    // Compared as sets, so the order inside the archive is free, while a missing or an extra
    // member fails.
    EXPECT_EQ(members, std::set<std::string>(PictureNames.begin(), PictureNames.end()));
}

// --- Sizes and opacity --------------------------------------------------------------------

TEST(Pictures, SizesAndOpacity) {
    struct Case {
        std::string name;
        int width;
        int height;
        bool wholeOpaque; // drawn over the whole window, nothing may show through
    };
    const Case cases[] = {
        {"title.png", 640, 480, true},  {"explain_back.png", 640, 480, true},
        {"result.png", 640, 480, true}, {"grass.png", 640, 480, false},
        {"ui.png", 640, 480, false},    {"masu.png", 256, 64, false},
        {"kaeru.png", 256, 128, false}, {"hasu.png", 64, 64, false},
        {"choose.png", 64, 64, false},
    };
    for (const Case& c : cases) {
        const Picture& p = picture(c.name);
        EXPECT_EQ(p.width, c.width) << c.name;
        EXPECT_EQ(p.height, c.height) << c.name;
        // Opacity is looked at only when the size is right: the rectangle then lies inside the
        // pixels, and an unread 0 x 0 picture cannot count as opaque.
        if (c.wholeOpaque && p.width == c.width && p.height == c.height) {
            EXPECT_TRUE(p.all(0, 0, p.width, p.height, opaque)) << c.name;
        }
    }
}

TEST(Pictures, BanksOpaqueAndTheRiverBetweenThemClear) {
    const Picture& grass = picture("grass.png");
    // The rectangles below assume this width, and at() would read wrong pixels with another. They
    // cover it without a gap: 64 + 512 + 64 = 640, the middle being eight 64-pixel tiles wide.
    ASSERT_EQ(grass.width, 640);
    EXPECT_TRUE(grass.all(0, 0, 64, 480, opaque));
    EXPECT_TRUE(grass.all(576, 0, 64, 480, opaque));
    EXPECT_TRUE(grass.all(64, 0, 512, 480, clear));
}

// The game writes the seconds left at (100, 432), the score at (372, 400) and the best
// score at (372, 432) in black 32-pixel digits.
TEST(Pictures, OverlayClearOverTheFieldWithLightFieldsForTheNumbers) {
    const Picture& ui = picture("ui.png");
    ASSERT_EQ(ui.height, 480);
    // 384 rows are six tiles of 64; the fields for the numbers lie in the 96 rows below them.
    EXPECT_TRUE(ui.all(0, 0, 640, 384, clear));
    const auto lightAndOpaque = [](const Rgba& pixel) {
        return pixel.alpha == 255 && pixel.luminance() > 200;
    };
    // 160 pixels for ten digits is 16 a digit, half the 32-pixel height; 40 for two digits leaves
    // 8 to spare.
    EXPECT_TRUE(ui.all(100, 432, 40, 32, lightAndOpaque));  // two digits
    EXPECT_TRUE(ui.all(372, 400, 160, 32, lightAndOpaque)); // up to ten digits
    EXPECT_TRUE(ui.all(372, 432, 160, 32, lightAndOpaque));
    // The labels beside the numbers: dark writing to their left.
    const auto dark = [](const Rgba& pixel) {
        return pixel.alpha == 255 && pixel.luminance() < 120;
    };
    // The strip ends at x = 100, where the seconds begin, and the other two end at 370, just short
    // of 372. Of its 80 * 32 = 2560 pixels more than 76 must be dark, enough to tell writing from
    // an empty plate.
    EXPECT_GT(ui.share(20, 432, 80, 32, dark), 0.03);
    EXPECT_GT(ui.share(260, 400, 110, 32, dark), 0.03);
    EXPECT_GT(ui.share(260, 432, 110, 32, dark), 0.03);
}

// --- The river ----------------------------------------------------------------------------

TEST(Pictures, RiverRepeatsEvery384RowsAndCoversTheWindow) {
    const Picture& river = picture("river.png");
    EXPECT_EQ(river.width, 640);
    ASSERT_GE(river.height, 480);
    EXPECT_TRUE(river.all(0, 0, river.width, river.height, opaque));
    // Compares each row with the one 384 below it. The height asserted above guarantees at least
    // 480 - 384 = 96 such pairs, so the loop cannot pass by doing nothing. Alpha needs no
    // comparison, since all pixels were just found opaque.
    for (int y = 0; y + 384 < river.height; ++y) {
        for (int x = 0; x < river.width; ++x) {
            const Rgba& upper = river.at(x, y);
            const Rgba& lower = river.at(x, y + 384);
            ASSERT_TRUE(upper.red == lower.red && upper.green == lower.green &&
                        upper.blue == lower.blue)
                << "rows " << y << " and " << y + 384 << " differ at x = " << x;
        }
    }
}

// --- Tiles --------------------------------------------------------------------------------

struct Tile {
    // Borrowed, so the strip must outlive the tile; the strips used here live in the cache behind
    // picture().
    const Picture* strip;
    int left;
    int top;
    const Rgba& at(int x, int y) const { return strip->at(left + x, top + y); }
};

// Tiles are counted along rows of four: index 6 is column 2 of row 1, so left = 128 and top = 64.
Tile tileOf(const Picture& strip, int index) {
    return {&strip, 64 * (index % 4), 64 * (index / 4)};
}

// Where the piece's eyes are, from the tile's centre: the mean position of its white
// pixels.
struct Offset {
    double x = 0;
    double y = 0;
};
Offset eyesOf(const Tile& tile) {
    Offset sum;
    int count = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba& pixel = tile.at(x, y);
            if (pixel.alpha == 255 && pixel.red > 235 && pixel.green > 235 && pixel.blue > 220) {
                // 31.5 is the middle of the columns 0 to 63, so a pixel at either edge counts as
                // 31.5 to its side, and an even pattern averages to 0.
                sum.x += x - 31.5;
                sum.y += y - 31.5;
                ++count;
            }
        }
    }
    // A tile with no white pixel gives (0, 0), which expectFacing rejects for all four directions
    // because it asks for more than 6 pixels.
    return count > 0 ? Offset{sum.x / count, sum.y / count} : Offset{};
}

// How far the piece reaches along the way it faces: rows for up and down, columns for
// left and right.
int lengthOf(const Tile& tile, bool across) {
    // These start values lose to the first pixel found. Rows 10 to 53 give 53 - 10 + 1 = 44, and a
    // tile with nothing above alpha 128 gives -1 - 64 + 1 = -64.
    int first = 64;
    int last = -1;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (tile.at(x, y).alpha > 128) {
                const int along = across ? x : y;
                first = std::min(first, along);
                last = std::max(last, along);
            }
        }
    }
    return last - first + 1;
}

enum class Facing { Up, Left, Down, Right };

// Tile 0 faces up, 1 left, 2 down, 3 right: the tile a step or a jump in that direction
// sets.
void expectFacing(const Tile& tile, Facing facing, const std::string& what) {
    const Offset eyes = eyesOf(tile);
    // Rows are counted downwards, so eyes towards the top have a negative y.
    constexpr double Off = 6;
    switch (facing) {
    case Facing::Up:
        EXPECT_LT(eyes.y, -Off) << what;
        break;
    case Facing::Left:
        EXPECT_LT(eyes.x, -Off) << what;
        break;
    case Facing::Down:
        EXPECT_GT(eyes.y, Off) << what;
        break;
    case Facing::Right:
        EXPECT_GT(eyes.x, Off) << what;
        break;
    }
    // The other axis has to stay near 0: eyes at (1, -12) face up, while (5, -12) fails here.
    EXPECT_LT(std::abs(facing == Facing::Up || facing == Facing::Down ? eyes.x : eyes.y), 2)
        << what << ": the eyes sit off the middle";
}

void expectCornersClear(const Tile& tile, const std::string& what) {
    // Only the first pair spells out its type; the other braces take it from there.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) {
        EXPECT_EQ(tile.at(x, y).alpha, 0) << what << " at (" << x << ", " << y << ")";
    }
}

TEST(Tiles, MasuFacesUpLeftDownRight) {
    const Picture& masu = picture("masu.png");
    ASSERT_EQ(masu.width, 256);
    const Facing order[] = {Facing::Up, Facing::Left, Facing::Down, Facing::Right};
    for (int index = 0; index < 4; ++index) {
        const std::string what = "masu tile " + std::to_string(index);
        expectCornersClear(tileOf(masu, index), what);
        expectFacing(tileOf(masu, index), order[index], what);
    }
}

TEST(Tiles, KaeruSitsInTheTopRowAndJumpsInTheBottomRow) {
    const Picture& kaeru = picture("kaeru.png");
    // Two rows of tiles are needed for index + 4: tile 5 starts at (64, 64), straight below tile
    // 1.
    ASSERT_EQ(kaeru.height, 128);
    const Facing order[] = {Facing::Up, Facing::Left, Facing::Down, Facing::Right};
    for (int index = 0; index < 4; ++index) {
        const Tile sitting = tileOf(kaeru, index);
        const Tile jumping = tileOf(kaeru, index + 4);
        const std::string what =
            "kaeru tiles " + std::to_string(index) + " and " + std::to_string(index + 4);
        expectCornersClear(sitting, what);
        expectCornersClear(jumping, what);
        expectFacing(sitting, order[index], what);
        expectFacing(jumping, order[index], what);
        // In the air the kaeru stretches out along its jump.
        const bool across = order[index] == Facing::Left || order[index] == Facing::Right;
        // Measured along the jump, so up and down compare rows and left and right compare columns.
        // A sitting length of 40 asks for at least 45.
        EXPECT_GT(lengthOf(jumping, across), lengthOf(sitting, across) + 4) << what;
    }
}

TEST(Tiles, PadFillsItsCellAndTheMarkerLetsThePieceShow) {
    const Picture& hasu = picture("hasu.png");
    expectCornersClear(tileOf(hasu, 0), "hasu");
    EXPECT_GT(hasu.share(8, 8, 48, 48, opaque), 0.85); // the kaeru stands on it
    const Picture& choose = picture("choose.png");
    // The marker may draw only around the middle 40 x 40 pixels. The share below needs 205 of the
    // 4096 pixels opaque, so an empty picture does not pass.
    EXPECT_TRUE(choose.all(12, 12, 40, 40, clear));
    EXPECT_GT(choose.share(0, 0, 64, 64, opaque), 0.05);
}

// --- Menus --------------------------------------------------------------------------------

// An entry is lit where the cursor lands: right of the cursor, at its height, a light
// plate with dark writing on it.
void expectEntryAt(const Picture& screen, const Picture& cursor, int y, const std::string& what) {
    // The cursor's left edge is at 200, and the entry is looked for 4 pixels past its right edge.
    // A cursor 30 wide gives x = 234, and the strip runs to column 393.
    const int x = 200 + cursor.width + 4;
    const auto light = [](const Rgba& pixel) { return pixel.luminance() > 200; };
    const auto dark = [](const Rgba& pixel) { return pixel.luminance() < 120; };
    EXPECT_GT(screen.share(x, y, 160, cursor.height, light), 0.6) << what;
    EXPECT_GT(screen.share(x, y, 160, cursor.height, dark), 0.04) << what;
}

TEST(Menus, CursorIsASmallPointerWithClearCorners) {
    const Picture& cursor = picture("cursor.png");
    // Stops here for a cursor that did not decode, because the corner reads below would index an
    // empty vector.
    ASSERT_GT(cursor.width, 0);
    // The title's entries are 50 pixels apart: two cursors must not overlap.
    EXPECT_LE(cursor.height, 50);
    EXPECT_LE(cursor.width, 64);
    EXPECT_EQ(cursor.at(0, 0).alpha, 0);
    EXPECT_EQ(cursor.at(cursor.width - 1, cursor.height - 1).alpha, 0);
    EXPECT_GT(cursor.share(0, 0, cursor.width, cursor.height, opaque), 0.2);
}

TEST(Menus, TitleEntriesWhereTheCursorLands) {
    const Picture& cursor = picture("cursor.png");
    // With a height of 0 the strips in expectEntryAt would have no area to measure.
    ASSERT_GT(cursor.height, 0);
    expectEntryAt(picture("title.png"), cursor, 255, "start a game");
    expectEntryAt(picture("title.png"), cursor, 305, "how to play");
}

TEST(Menus, ResultEntriesWhereTheCursorLandsAndADarkBandForTheScore) {
    const Picture& cursor = picture("cursor.png");
    ASSERT_GT(cursor.height, 0);
    const Picture& result = picture("result.png");
    expectEntryAt(result, cursor, 255, "back to the title");
    expectEntryAt(result, cursor, 318, "share");
    // "SCORE : n" in white 40-pixel text from (200, 180).
    const auto dark = [](const Rgba& pixel) { return pixel.luminance() < 70; };
    // The limit of 70 is stricter than for writing elsewhere, and it holds for each pixel, so
    // white text has contrast wherever it falls in the band.
    EXPECT_TRUE(result.all(200, 180, 320, 40, dark));
}

// --- The icon -----------------------------------------------------------------------------

TEST(Icon, RenderedAtSixSizesRoundWithClearCorners) {
    for (const int size : {16, 24, 32, 48, 64, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const Picture icon = decode(readLooseFile(BuiltIcons / folder / "lilyhop.png"));
        EXPECT_EQ(icon.width, size) << folder;
        // An icon that could not be read has height 0 and stops the test before the pixel reads
        // below.
        ASSERT_EQ(icon.height, size) << folder;
        EXPECT_EQ(icon.at(0, 0).alpha, 0) << folder;
        EXPECT_EQ(icon.at(size - 1, size - 1).alpha, 0) << folder;
        EXPECT_EQ(icon.at(size / 2, size / 2).alpha, 255) << folder;
    }
}

TEST(Icon, WindowIconBuiltIntoTheProgramIsThe64PixelRendering) {
    const Bytes built = readLooseFile(BuiltIcons / "64x64" / "lilyhop.png");
    ASSERT_FALSE(built.empty());
    // Compares the PNG bytes and not the pixels, so the same picture encoded differently would
    // fail as well.
    EXPECT_EQ(Bytes(kit::sdl::windowIconPng, kit::sdl::windowIconPng + kit::sdl::windowIconPngSize),
              built);
}

} // namespace

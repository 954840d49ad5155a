// The game's window icon: a green frog's face on a lily pad, painted from circles and
// ellipses with smooth edges (16 samples a pixel).
#include "kit/sdl/internal.h"

#include <cmath>
#include <numbers>

namespace kit::sdl {

namespace {

constexpr int IconSize = 64;
constexpr int SamplesAcross = 4;

// A colour with its alpha multiplied in.
struct Paint {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

Paint solid(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0 * alpha, green / 255.0 * alpha, blue / 255.0 * alpha, alpha};
}

bool inEllipse(double x, double y, double centreX, double centreY, double radiusX, double radiusY) {
    const double dx = (x - centreX) / radiusX;
    const double dy = (y - centreY) / radiusY;
    return dx * dx + dy * dy <= 1;
}

// The picture at one point, each shape laid over the ones before it.
Paint iconAt(double x, double y) {
    Paint result;
    const auto lay = [&](bool inside, Paint top) {
        if (inside) {
            const double keep = 1 - top.alpha;
            result = {top.red + result.red * keep, top.green + result.green * keep,
                      top.blue + result.blue * keep, top.alpha + result.alpha * keep};
        }
    };
    // The pad, with the notch of a lily pad opening to the lower right.
    const double angle = std::atan2(y - 41, x - 32) * 180 / std::numbers::pi;
    const bool notch = angle > 18 && angle < 42;
    lay(inEllipse(x, y, 32, 41, 31, 21) && !notch, solid(34, 110, 52));
    lay(inEllipse(x, y, 32, 41, 27.5, 17.5) && !notch, solid(58, 152, 66));
    // The head and the two eye bumps, each with a darker rim.
    const Paint rim = solid(52, 120, 40);
    const Paint skin = solid(132, 206, 82);
    for (const double eyeX : {20.5, 43.5}) {
        lay(inEllipse(x, y, eyeX, 21, 9.5, 9.5), rim);
    }
    lay(inEllipse(x, y, 32, 35, 21.5, 14.5), rim);
    for (const double eyeX : {20.5, 43.5}) {
        lay(inEllipse(x, y, eyeX, 21, 8, 8), skin);
    }
    lay(inEllipse(x, y, 32, 35, 20, 13), skin);
    // Eyes: the white, the pupil looking a little inwards, a glint.
    for (const double eyeX : {20.5, 43.5}) {
        const double inwards = eyeX < 32 ? 1 : -1;
        lay(inEllipse(x, y, eyeX, 21, 5.5, 5.5), solid(250, 250, 244));
        lay(inEllipse(x, y, eyeX + inwards, 22, 3, 3.2), solid(24, 28, 24));
        lay(inEllipse(x, y, eyeX + inwards - 1, 20.5, 1.1, 1.1), solid(255, 255, 255));
    }
    // Rosy cheeks and a wide smile.
    for (const double cheekX : {17.5, 46.5}) {
        lay(inEllipse(x, y, cheekX, 38, 3.6, 2.3), solid(240, 128, 140, 0.75));
    }
    const bool onSmile =
        y > 36 && inEllipse(x, y, 32, 31, 10.5, 10) && !inEllipse(x, y, 32, 31, 9, 8.5);
    lay(onSmile, solid(40, 86, 32));
    return result;
}

} // namespace

SDL_Surface* createFrogIcon() {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, IconSize, IconSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) {
        return nullptr;
    }
    auto* row = static_cast<Uint8*>(icon->pixels);
    for (int y = 0; y < IconSize; ++y, row += icon->pitch) {
        for (int x = 0; x < IconSize; ++x) {
            Paint sum;
            for (int sy = 0; sy < SamplesAcross; ++sy) {
                for (int sx = 0; sx < SamplesAcross; ++sx) {
                    const Paint sample =
                        iconAt(x + (sx + 0.5) / SamplesAcross, y + (sy + 0.5) / SamplesAcross);
                    sum.red += sample.red;
                    sum.green += sample.green;
                    sum.blue += sample.blue;
                    sum.alpha += sample.alpha;
                }
            }
            const double alpha = sum.alpha / (SamplesAcross * SamplesAcross);
            const auto byte = [&](double premultiplied) {
                return static_cast<Uint8>(alpha > 0 ? std::lround(premultiplied / sum.alpha * 255)
                                                    : 0);
            };
            Uint8* pixel = row + 4 * x;
            pixel[0] = byte(sum.red);
            pixel[1] = byte(sum.green);
            pixel[2] = byte(sum.blue);
            pixel[3] = static_cast<Uint8>(std::lround(alpha * 255));
        }
    }
    return icon;
}

} // namespace kit::sdl

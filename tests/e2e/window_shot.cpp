// Takes a picture of an X11 window (the game's 640 x 480 window, or the root window for the
// whole screen): writes it as a PNG and prints a digest of its pixels, so that a test can
// tell two screens apart or find one again. For each point given, it prints that pixel's
// colour as RRGGBB on a line of its own.
// Usage: window_shot WINDOW-ID FILE.png [X Y]...
#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: window_shot WINDOW-ID FILE.png [X Y]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_shot: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    }
    const int width = attributes.width;
    const int height = attributes.height;
    if (image == nullptr) {
        std::fprintf(stderr, "window_shot: cannot read window %s\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    // FNV-1a over the pixels' red, green and blue bytes, row by row.
    std::uint64_t digest = 0xcbf29ce484222325;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const std::uint8_t rgb[] = {static_cast<std::uint8_t>((pixel & image->red_mask) >> 16),
                                        static_cast<std::uint8_t>((pixel & image->green_mask) >> 8),
                                        static_cast<std::uint8_t>(pixel & image->blue_mask)};
            for (int i = 0; i < 3; ++i) {
                row[3 * x + i] = rgb[i];
                digest = (digest ^ rgb[i]) * 0x100000001b3;
            }
        }
    }
    // The pixels asked for, as 0xRRGGBB in the same layout as above.
    std::vector<unsigned long> points;
    for (int arg = 3; arg + 1 < argc; arg += 2) {
        points.push_back(XGetPixel(image, std::clamp(std::atoi(argv[arg]), 0, width - 1),
                                   std::clamp(std::atoi(argv[arg + 1]), 0, height - 1)) &
                         0xFFFFFF);
    }
    const int saved = IMG_SavePNG(surface, argv[2]);
    SDL_FreeSurface(surface);
    XDestroyImage(image);
    XCloseDisplay(display);
    if (saved != 0) {
        std::fprintf(stderr, "window_shot: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%016" PRIx64 "\n", digest);
    for (const unsigned long point : points) {
        std::printf("%06lx\n", point);
    }
    return 0;
}

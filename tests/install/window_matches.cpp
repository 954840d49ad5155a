// How much of an X11 window shows a picture: the share of the window's pixels, from 0 to 1,
// whose colour is within a small distance of the picture's pixel at the same place (0 when
// the sizes differ). Usage: window_matches WINDOW-ID PICTURE.png
#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_matches WINDOW-ID PICTURE.png\n");
        return 2;
    }
    SDL_Surface* loaded = IMG_Load(argv[2]);
    // Both images are compared as 32-bit pixels with red in bits 16 to 23, green in 8 to 15 and
    // blue in 0 to 7. A picture that did not load stays null here, so the one check below covers
    // loading and converting.
    SDL_Surface* picture =
        loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (picture == nullptr || display == nullptr) {
        std::fprintf(stderr, "window_matches: cannot read %s or open the display\n", argv[2]);
        return 1;
    }
    // Base 0 takes the number in decimal or, with 0x in front, in hexadecimal.
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    // Another size is an answer, not an error: it prints 0 and exits with 0, while failures exit
    // with 1 or 2.
    if (attributes.width != picture->w || attributes.height != picture->h) {
        std::printf("0\n");
        return 0;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "window_matches: cannot read the window\n");
        return 1;
    }
    long matching = 0;
    for (int y = 0; y < picture->h; ++y) {
        // The pitch is the length of a row in bytes, which may be more than four times the width.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(picture->pixels) + y * picture->pitch);
        for (int x = 0; x < picture->w; ++x) {
            const unsigned long shown = XGetPixel(image, x, y);
            int distance = 0;
            // Sums the differences of blue, green and red. Differences of 4, 4 and 4 make 12 and
            // still match; 13 in a single channel does not.
            for (const int shift : {0, 8, 16}) {
                distance += std::abs(static_cast<int>((shown >> shift) & 0xff) -
                                     static_cast<int>((row[x] >> shift) & 0xff));
            }
            matching += distance <= 12 ? 1 : 0;
        }
    }
    std::printf("%.4f\n", static_cast<double>(matching) / (picture->w * picture->h));
    XDestroyImage(image);
    XCloseDisplay(display);
    SDL_FreeSurface(picture);
    SDL_FreeSurface(loaded);
    return 0;
}

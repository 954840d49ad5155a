// The peer of the game's start-up: the least an SDL program does to show a 640 x 480 frame
// with a given renderer ("software" or "opengl"): a window, the renderer, a 640 x 480
// target texture cleared and copied to the window, presented once a refresh until the
// window is closed.
#include <SDL.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal_sdl software|opengl\n");
        return 2;
    }
    const bool software = std::strcmp(argv[1], "software") == 0;
    if (software) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, argv[1]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 480, software ? 0 : SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer =
        window != nullptr
            ? SDL_CreateRenderer(window, -1,
                                 software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED)
            : nullptr;
    SDL_Texture* frame = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_TARGET, 640, 480)
                                             : nullptr;
    if (frame == nullptr) {
        return 1;
    }
    for (bool open = true; open;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            open = open && event.type != SDL_QUIT;
        }
        SDL_SetRenderTarget(renderer, frame);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, frame, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Delay(16);
    }
    SDL_Quit();
    return 0;
}

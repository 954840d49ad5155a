// The peer of the page's start-up benchmark: the least an SDL program on the same libraries
// does before its first frame. It opens a 640 x 480 window with the software renderer, as
// the kit does, and presents a grey frame at every animation frame until the page goes.
#include <SDL.h>

#include <emscripten.h>

namespace {

SDL_Renderer* renderer = nullptr;

void presentGrey() {
    SDL_SetRenderDrawColor(renderer, 128, 128, 128, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
}

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (renderer == nullptr) {
        return 1;
    }
    emscripten_set_main_loop(presentGrey, 0, true);
}

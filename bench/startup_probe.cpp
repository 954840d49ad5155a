// Preloaded into a program by the start-up benchmark: at the program's first present it
// writes, to the file named by LILYHOP_STARTUP_LOG, the wall-clock time of that present in
// nanoseconds and the name of the renderer that presented it. The program knows nothing
// of it.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const auto realPresent =
        reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    static bool first = true;
    realPresent(renderer);
    if (!first) {
        return;
    }
    first = false;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const char* path = std::getenv("LILYHOP_STARTUP_LOG");
    if (path == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld %s\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                     info.name != nullptr ? info.name : "unknown");
        std::fclose(file);
    }
}

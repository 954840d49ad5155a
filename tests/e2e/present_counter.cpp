// Preloaded into the game by the end-to-end tests: counts the frames the game presents and
// writes the count, the time span between the first and the last present and the longest
// time between two presents (in milliseconds) to the file named by LILYHOP_PRESENT_LOG when
// the process ends. The file is made empty at the first present, so that a test can wait for
// the game's first frame. The game itself knows nothing of it.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

using Clock = std::chrono::steady_clock;

long presentCount = 0;
Clock::time_point firstPresent;
Clock::time_point lastPresent;
Clock::duration longestGap{};

struct Report {
    ~Report() {
        // Child processes (a sanitizer's symbolizer, say) inherit the preload; only the
        // process that presented reports.
        const char* path = std::getenv("LILYHOP_PRESENT_LOG");
        if (path == nullptr || presentCount == 0) {
            return;
        }
        if (std::FILE* file = std::fopen(path, "w")) {
            const auto ms = [](Clock::duration duration) {
                return static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
            };
            std::fprintf(file, "%ld %lld %lld\n", presentCount, ms(lastPresent - firstPresent),
                         ms(longestGap));
            std::fclose(file);
        }
    }
} report;

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const auto realPresent =
        reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    realPresent(renderer);
    const Clock::time_point now = Clock::now();
    if (presentCount++ == 0) {
        firstPresent = now;
        if (const char* path = std::getenv("LILYHOP_PRESENT_LOG")) {
            if (std::FILE* file = std::fopen(path, "w")) {
                std::fclose(file);
            }
        }
    } else if (now - lastPresent > longestGap) {
        longestGap = now - lastPresent;
    }
    lastPresent = now;
}

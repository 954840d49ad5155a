// Files replaced whole in the browser. The page's file system is in memory, and the folder
// the game keeps its files in is mounted from the browser's storage (IndexedDB): a file
// counts as replaced once the storage holds its new content too.
#include "game/game.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Copies what changed in the page's mounted folders to the browser's storage, which the
// game waits for (Asyncify); whether that worked.
// clang-format off
EM_ASYNC_JS(int, storeInBrowser, (), {
    return await new Promise(resolve => FS.syncfs(false, error => resolve(error ? 0 : 1)));
});
// clang-format on

} // namespace

bool replaceFile(const char* path, std::string_view content) {
    // The page is one process, and the rename is atomic in its memory.
    const std::string temporary = std::string(path) + ".new";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (!file || std::rename(temporary.c_str(), path) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        errno = error;
        return false;
    }
    if (storeInBrowser() == 0) {
        errno = EIO;
        return false;
    }
    return true;
}

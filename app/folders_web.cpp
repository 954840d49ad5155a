// The page's folders. Its files are laid out as an installed game's: the program in
// /usr/bin, and its data, preloaded from the page's data file, in /usr/share/lilyhop. The
// user's folder lives in the browser's storage (IndexedDB), so that the best score, the
// replays and the settings outlive the page.
#include "folders.h"

#include <emscripten.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char storedFolder[] = "/home/web_user/.local/share";

// Whether the browser's storage was mounted on the folder and read in before the program
// started (web/browser_storage.js).
// clang-format off
EM_JS(int, browserStorageOn, (const char* folder), {
    return Module["browserStorage"] === UTF8ToString(folder) ? 1 : 0;
});
// clang-format on

} // namespace

// Made in the page's memory, where nothing else would: the data folder beside it is found
// through it, which this C++ library's weakly_canonical fails to do from a folder missing.
fs::path executableFolder() {
    const fs::path folder = "/usr/bin";
    std::error_code error;
    fs::create_directories(folder, error);
    return folder;
}

// Without the browser's storage (a private window may refuse it) the game keeps its files
// in the page's memory for as long as the page lives.
fs::path userDataFolder() {
    static const bool mounted = browserStorageOn(storedFolder) != 0;
    return mounted ? fs::path(storedFolder) : fs::path();
}

fs::path userConfigFolder() {
    return userDataFolder();
}

// Files replaced whole in the browser. The page's file system is in memory, and the folder
// the game keeps its files in is mounted from the browser's storage (IndexedDB). A file is
// replaced in memory only once the storage holds its new content, so that when the storage
// fails the page goes on reading what the storage holds.
#include "game/game.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// Stores the file at `from` in the browser's storage under the name `to`, a file of the same
// folder, with the folders it lies in, from which the storage makes the page's folders when
// it is read in; all in one transaction, which the game waits for (Asyncify). Whether that
// worked; a file outside the storage's folder counts as stored. FS.syncfs is not used: it
// writes every file whose copy differs, a second tab's saves lost with them, and it never
// ends when the browser has closed the storage's connection.
// clang-format off
EM_ASYNC_JS(int, storeInBrowser, (const char* from, const char* to), {
    try {
        const file = FS.lookupPath(UTF8ToString(from));
        const mount = file.node.mount;
        if (mount.type !== IDBFS) {
            return 1;
        }
        const path = PATH.join2(PATH.dirname(file.path), PATH.basename(UTF8ToString(to)));
        const database = await new Promise((resolve, reject) => IDBFS.getDB(
            mount.mountpoint, (error, database) => database ? resolve(database) : reject(error)));
        const transaction = database.transaction([IDBFS.DB_STORE_NAME], "readwrite");
        const committed = new Promise(resolve => {
            transaction.oncomplete = () => resolve(1);
            transaction.onabort = () => resolve(0);
        });
        try {
            const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
            for (let folder = PATH.dirname(path); folder !== mount.mountpoint;
                 folder = PATH.dirname(folder)) {
                const stat = FS.stat(folder);
                store.put({ 'timestamp': stat.mtime, 'mode': stat.mode }, folder);
            }
            const stat = FS.stat(file.path);
            store.put({ 'timestamp': stat.mtime, 'mode': stat.mode,
                        'contents': FS.readFile(file.path) }, path);
        } catch (error) {
            // Nothing of it stored: the writes already made are undone.
            transaction.abort();
        }
        return await committed;
    } catch (error) {
        return 0;
    }
});
// clang-format on

} // namespace

bool replaceFile(const char* path, std::string_view content) {
    // A folder in the file's place: the storage would take the file there, then the rename
    // would fail.
    std::error_code folder;
    if (std::filesystem::is_directory(path, folder)) {
        errno = EISDIR;
        return false;
    }
    const std::string temporary = std::string(path) + ".new";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    bool done = static_cast<bool>(file);
    int error = done ? 0 : errno;
    if (done && storeInBrowser(temporary.c_str(), path) == 0) {
        done = false;
        error = EIO;
    }
    // The page is one process, and the rename is atomic in its memory.
    if (done && std::rename(temporary.c_str(), path) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        std::remove(temporary.c_str());
        errno = error;
    }
    return done;
}

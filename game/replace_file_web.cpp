// Files replaced whole in the browser. The page's file system is in memory, and the folder
// the game keeps its files in is mounted from the browser's storage (IndexedDB). A save
// replaces the file in memory at once and stores it in the background, so that the frames
// never wait for the storage. A store the storage refuses outright fails the save as on a
// desktop; one that fails later puts the file back in memory as the storage holds it, and is
// told on standard error as the game tells a file not saved: the page goes on reading what
// the storage holds.
#include "game/game.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// Starts storing the file at `from` in the browser's storage under the name `to`, a file of
// the same folder, with the folders it lies in, from which the storage makes the page's
// folders when it is read in; all in one transaction. 0 when the storage refused it at
// once; a file outside the storage's folder counts as stored. Should the transaction fail
// later, `failure` goes to standard error and the file at `to` is put back as the storage
// holds it, once no later save of it is still being stored (the storage commits one
// folder's transactions in the order they began). FS.syncfs is not used: it writes every
// file whose copy differs, a second tab's saves lost with them, and it never ends when the
// browser has closed the storage's connection.
// clang-format off
EM_JS(int, startStoring, (const char* from, const char* to, const char* failure), {
    try {
        const file = FS.lookupPath(UTF8ToString(from));
        const mount = file.node.mount;
        // Under Node (the runner) the files are the disk's own, with no mount and no storage.
        if (!mount || typeof IDBFS === "undefined" || mount.type !== IDBFS) {
            return 1;
        }
        const path = PATH.join2(PATH.dirname(file.path), PATH.basename(UTF8ToString(to)));
        // Read in before the program started (web/browser_storage.js), the storage's
        // connection is at hand and the transaction begins now, in the order of the saves.
        let database = null;
        IDBFS.getDB(mount.mountpoint, (error, opened) => { database = opened; });
        if (!database) {
            return 0;
        }
        const contents = FS.readFile(file.path);
        const transaction = database.transaction([IDBFS.DB_STORE_NAME], "readwrite");
        try {
            const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
            for (let folder = PATH.dirname(path); folder !== mount.mountpoint;
                 folder = PATH.dirname(folder)) {
                const stat = FS.stat(folder);
                store.put({ 'timestamp': stat.mtime, 'mode': stat.mode }, folder);
            }
            const stat = FS.stat(file.path);
            store.put({ 'timestamp': stat.mtime, 'mode': stat.mode, 'contents': contents },
                      path);
        } catch (error) {
            // Nothing of it stored: the writes already made are undone.
            transaction.abort();
            return 0;
        }
        // The saves of each file still being stored, and its content as the storage held it
        // before the first of them (null for none).
        const storing = Module["storing"] = Module["storing"] || {};
        if (!storing[path]) {
            let held = null;
            try {
                held = FS.readFile(path);
            } catch (error) {
                // A new file.
            }
            storing[path] = { 'pending': 0, 'held': held };
        }
        const saves = storing[path];
        ++saves['pending'];
        const message = UTF8ToString(failure);
        const ended = stored => {
            --saves['pending'];
            if (stored) {
                saves['held'] = contents;
            } else if (saves['pending'] === 0) {
                try {
                    if (saves['held']) {
                        FS.writeFile(path, saves['held']);
                    } else {
                        FS.unlink(path);
                    }
                } catch (error) {
                    // Gone from memory since, as it is from the storage.
                }
            }
            if (saves['pending'] === 0) {
                delete storing[path];
            }
            if (!stored) {
                err(message);
            }
        };
        transaction.oncomplete = () => ended(true);
        transaction.onabort = () => ended(false);
        return 1;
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
    const std::string failure =
        std::string("lilyhop: ") + path + " not saved: " + std::strerror(EIO);
    if (done && startStoring(temporary.c_str(), path, failure.c_str()) == 0) {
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

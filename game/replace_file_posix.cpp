// Files replaced whole on POSIX systems.
#include "game/game.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

bool replaceFile(const char* path, std::string_view content) {
    // A name of this process's own, beside the file so that the rename stays on one file
    // system: two copies of the game saving at once never write into each other's file.
    const std::string temporary = std::string(path) + "." + std::to_string(::getpid()) + ".new";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t wrote = ::write(file, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        written = wrote > 0;
        done += written ? static_cast<std::size_t>(wrote) : 0;
    }
    // On the disk before it takes the old file's place, so that a crash or a power cut
    // leaves the old content or the new, never an empty file.
    written = written && ::fsync(file) == 0;
    int error = errno;
    if (::close(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), path) == 0) {
        return true;
    }
    error = written ? errno : error;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

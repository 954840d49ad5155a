// The operating system's files and paths under the archive layer: POSIX descriptors and
// names as bytes.
#include "internal.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace archive {

// Gives the archive layer its file reads, the starting points of paths and folder listings. An
// OsFile from open owns its descriptor, passes it on when moved and closes it when destroyed.
// readAt keeps position equal to the descriptor's offset and seeks when a request starts
// elsewhere, so calls on one object must not overlap. The path functions keep no state.
std::optional<OsFile> OsFile::open(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // A folder opens read-only without an error, so the type check is what turns it away.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return OsFile(descriptor, static_cast<std::uint64_t>(status.st_size));
}

// The descriptor is kept as an intptr_t and narrowed back to int at each system call.
OsFile::OsFile(std::intptr_t systemHandle, std::uint64_t size)
    : handle(systemHandle), fileSize(size) {}

OsFile::OsFile(OsFile&& other) noexcept
    : handle(std::exchange(other.handle, -1)), fileSize(other.fileSize),
      position(other.position) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        if (handle >= 0) {
            ::close(static_cast<int>(handle));
        }
        handle = std::exchange(other.handle, -1);
        fileSize = other.fileSize;
        position = other.position;
    }
    return *this;
}

OsFile::~OsFile() {
    if (handle >= 0) {
        ::close(static_cast<int>(handle));
    }
}

std::size_t OsFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (offset != position) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
            ::lseek(static_cast<int>(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
            return 0;
        }
        position = offset;
    }
    std::size_t done = 0;
    // read may return fewer bytes than asked, so it is repeated until the span is full, the file
    // ends or an error comes.
    while (done < bytes.size()) {
        const ssize_t got = ::read(static_cast<int>(handle), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        position += static_cast<std::uint64_t>(got);
    }
    return done;
}

// Splits off the root, the current folder where it matters, and the rest: "/data/x" gives "/", ""
// and "data/x", while "data/x" run in /home gives "/", "/home" and "data/x". An empty path counts
// as relative.
std::optional<PathStart> pathStart(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) {
        return PathStart{"/", "", std::string(path.substr(1))};
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) {
        return std::nullopt;
    }
    return PathStart{"/", current.native(), std::string(path)};
}

bool pathExists(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link whose target is gone does not exist here.
    return ::stat(path.c_str(), &status) == 0;
}

std::optional<std::vector<std::string>> folderNames(const std::string& folder) {
    DIR* const listing = opendir(folder.c_str());
    if (!listing) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            // Copied at once, because a later readdir may overwrite the entry. The names come in
            // the system's order, unsorted.
            names.emplace_back(name);
        }
    }
    closedir(listing);
    return names;
}

} // namespace archive

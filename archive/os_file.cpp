// The operating system's files under the archive layer: POSIX descriptors.
#include "internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace archive {

// Reads byte ranges of a regular file through one descriptor, which the object owns from open
// until its destructor. A move hands the descriptor over and leaves -1, which is not closed.
// position mirrors the descriptor's own offset, so consecutive reads need no seek; both change in
// readAt, so calls on one object must not overlap.
std::optional<OsFile> OsFile::open(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return OsFile(descriptor, static_cast<std::uint64_t>(status.st_size));
}

OsFile::OsFile(int descriptor, std::uint64_t size) : fd(descriptor), fileSize(size) {}

OsFile::OsFile(OsFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), fileSize(other.fileSize), position(other.position) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    // Without this test a self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
        fileSize = other.fileSize;
        position = other.position;
    }
    return *this;
}

OsFile::~OsFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

std::size_t OsFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (offset != position) {
        // A larger offset would turn negative as off_t. On either failure position stays as it
        // was, still matching the descriptor.
        if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
            ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            return 0;
        }
        position = offset;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file and errors both end the loop; the caller sees them as a count below
        // bytes.size().
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        position += static_cast<std::uint64_t>(got);
    }
    return done;
}

bool keyedRead(OsFile& file, std::uint64_t offset, std::span<std::uint8_t> bytes,
               const KeyBytes& key, std::uint64_t keyPosition) {
    // After a short read the bytes that did arrive stay as stored, without the key applied.
    if (file.readAt(offset, bytes) != bytes.size()) {
        return false;
    }
    applyKey(bytes, key, keyPosition);
    return true;
}

} // namespace archive

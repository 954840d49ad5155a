// The archive-aware file layer: an asset path opens an archive member when an archive
// stands in for one of its directories, else the loose file. (First version: loose files.)
#include "archive/internal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace archive {

namespace {

constexpr std::size_t MaxExtensionLength = 63;

std::mutex layerLock;
std::string extensionSetting; // empty: the default extension
std::optional<std::string> keySetting;

// What every open file shares: a position from 0 to size and the end flag.
class FileBase : public File {
  public:
    explicit FileBase(std::uint64_t size) : fileSize(size) {}

    std::size_t read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0) {
            return 0;
        }
        if (endFlag) {
            return 0;
        }
        if (position == fileSize) {
            endFlag = true;
            return 0;
        }
        const std::uint64_t remaining = fileSize - position;
        const std::uint64_t wanted = count > std::numeric_limits<std::size_t>::max() / size
                                         ? remaining
                                         : std::min<std::uint64_t>(size * count, remaining);
        const std::size_t got =
            readAt(position, static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(wanted));
        position += got;
        return got / size;
    }

    std::int64_t seek(std::int64_t offset, Whence whence) override {
        const std::int64_t base = whence == Whence::Start     ? 0
                                  : whence == Whence::Current ? static_cast<std::int64_t>(position)
                                                              : static_cast<std::int64_t>(fileSize);
        std::int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target)) {
            target = offset < 0 ? 0 : static_cast<std::int64_t>(fileSize);
        }
        target = std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(fileSize));
        position = static_cast<std::uint64_t>(target);
        endFlag = false;
        return target;
    }

    std::int64_t tell() const override { return static_cast<std::int64_t>(position); }
    bool atEnd() const override { return endFlag; }
    std::int64_t size() const override { return static_cast<std::int64_t>(fileSize); }

  protected:
    // Copies count bytes from offset into out; returns the bytes copied.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) = 0;

  private:
    std::uint64_t fileSize;
    std::uint64_t position = 0;
    bool endFlag = false;
};

class LooseFile final : public FileBase {
  public:
    explicit LooseFile(OsFile file) : FileBase(file.size()), osFile(std::move(file)) {}

  private:
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        return osFile.readAt(offset, {out, count});
    }

    OsFile osFile;
};

std::unique_ptr<File> openLooseFile(std::string_view path) {
    std::string osPath(path);
    std::replace(osPath.begin(), osPath.end(), '\\', '/');
    std::optional<OsFile> file = OsFile::open(osPath);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<LooseFile>(std::move(*file));
}

} // namespace

void setArchiveExtension(const char* extension) {
    const std::lock_guard lock(layerLock);
    const std::string_view text = extension ? extension : "";
    extensionSetting = text.size() <= MaxExtensionLength ? std::string(text) : "";
}

void setArchiveKey(const char* key) {
    const std::lock_guard lock(layerLock);
    if (!key) {
        keySetting.reset();
        return;
    }
    keySetting = std::string(key, strnlen(key, KeyLength));
}

std::unique_ptr<File> openFile(std::string_view path) {
    return openLooseFile(path);
}

void closeUnusedArchives() {}

} // namespace archive

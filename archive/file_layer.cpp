// The archive-aware file layer: an asset path opens an archive member when an archive
// stands in for one of its directories, else the loose file.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace archive {

namespace {

constexpr std::string_view DefaultExtension = "arc";
constexpr std::size_t MaxExtensionLength = 63;

struct OpenArchive {
    ArchivePtr context;
    std::size_t useCount = 0; // open members
};

// The lock guards everything below it: the settings, the open archives (by candidate path)
// and the remembered last archive with its directory prefix.
std::mutex layerLock;
std::string extensionSetting; // empty: the default extension
std::optional<std::string> keySetting;
std::map<std::string, std::unique_ptr<OpenArchive>, std::less<>> openArchives;
std::string lastPrefix;
OpenArchive* lastArchive = nullptr;

// --- Open files --------------------------------------------------------------------------

// What every open file shares: a position from 0 to size and the end flag.
class FileBase : public File {
  public:
    explicit FileBase(std::uint64_t size) : fileSize(size) {}

    std::size_t read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || endFlag) {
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
        // A file that ends before its size says (cut short while it was open) ends here:
        // a reader that reads until the end must see it.
        endFlag = wanted != 0 && got == 0;
        return got / size;
    }

    std::int64_t seek(std::int64_t offset, Whence whence) override {
        const auto end = static_cast<std::int64_t>(fileSize);
        const std::int64_t base = whence == Whence::Start     ? 0
                                  : whence == Whence::Current ? static_cast<std::int64_t>(position)
                                                              : end;
        std::int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target)) {
            target = offset < 0 ? 0 : end;
        }
        position = static_cast<std::uint64_t>(std::clamp<std::int64_t>(target, 0, end));
        endFlag = false;
        return static_cast<std::int64_t>(position);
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

// Keeps an archive's use count raised while one of its members is open. Made while the
// layer's lock is held.
class ArchiveUse {
  public:
    explicit ArchiveUse(OpenArchive& used) : archive(&used) { ++archive->useCount; }
    ArchiveUse(const ArchiveUse&) = delete;
    ArchiveUse& operator=(const ArchiveUse&) = delete;
    ~ArchiveUse() {
        const std::lock_guard lock(layerLock);
        --archive->useCount;
    }

  private:
    OpenArchive* archive;
};

// Unpacked whole when it was opened.
class PackedMember final : public FileBase {
  public:
    PackedMember(OpenArchive& archive, std::vector<std::uint8_t> unpacked)
        : FileBase(unpacked.size()), use(archive), content(std::move(unpacked)) {}

  private:
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        std::memcpy(out, content.data() + offset, count);
        return count;
    }

    ArchiveUse use;
    std::vector<std::uint8_t> content;
};

// Read from the archive file on demand, through a file object of its own.
class StoredMember final : public FileBase {
  public:
    StoredMember(OpenArchive& archive, OsFile file, std::uint64_t start, std::uint64_t size)
        : FileBase(size), use(archive), osFile(std::move(file)), key(archive.context->key),
          version(archive.context->version), storedOffset(start), dataSize(size) {}

  private:
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        const std::size_t got = osFile.readAt(storedOffset + offset, {out, count});
        applyKey({out, got}, key, memberKeyPosition(version, storedOffset, dataSize, offset));
        return got;
    }

    ArchiveUse use;
    OsFile osFile;
    KeyBytes key;
    std::uint16_t version;
    std::uint64_t storedOffset;
    std::uint64_t dataSize;
};

// --- Paths -------------------------------------------------------------------------------

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// Adds the elements of text to elements: "." is dropped, ".." removes the element before
// it, and empty elements (two separators in a row) stay when keepEmpty is set.
void appendElements(std::vector<std::string>& elements, std::string_view text, bool keepEmpty) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isPathSeparator(text[end])) {
            ++end;
        }
        const std::string_view element = text.substr(start, end - start);
        if (element == "..") {
            if (!elements.empty()) {
                elements.pop_back();
            }
        } else if (element != "." && (keepEmpty || !element.empty())) {
            elements.emplace_back(element);
        }
        start = end + 1;
    }
}

// The absolute form of a path: its root as spelt (see pathStart) and its elements below the
// root, spelt as given.
struct AbsolutePath {
    std::string root;
    std::vector<std::string> elements;
};

// Nothing when the current folder is unknown.
std::optional<AbsolutePath> absolutePath(std::string_view path) {
    const std::optional<PathStart> start = pathStart(path);
    if (!start) {
        return std::nullopt;
    }
    AbsolutePath absolute{start->root, {}};
    appendElements(absolute.elements, start->base, false);
    appendElements(absolute.elements, start->rest, true);
    return absolute;
}

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return upperAscii(c); });
    return text;
}

bool equalWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperAscii(x) == upperAscii(y);
           });
}

// The entry of directory called name without regard to the case of a to z: name as spelt
// when it exists, else the first match of a listing in byte order. Only the listing needs
// read permission, which a folder above the game may refuse (an execute-only home folder):
// the path as spelt still gets through such a folder.
std::optional<std::string> findWithoutCase(const std::string& directory, std::string_view name) {
    const std::string separator = isPathSeparator(directory.back()) ? "" : "/";
    const std::string spelt = directory + separator + std::string(name);
    if (pathExists(spelt)) {
        return spelt;
    }
    const std::optional<std::vector<std::string>> names = folderNames(directory);
    if (!names) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    for (const std::string& entryName : *names) {
        if (equalWithoutCase(entryName, name) && (!best || entryName < *best)) {
            best = entryName;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return directory + separator + *best;
}

// --- Archives ----------------------------------------------------------------------------

// The archive for a candidate path: already open, or loaded now from the file found on disk
// for it. A candidate that does not load is not remembered.
OpenArchive* openCandidate(const std::string& candidate,
                           const std::optional<std::string>& directory, std::string_view name) {
    if (const auto it = openArchives.find(candidate); it != openArchives.end()) {
        return it->second.get();
    }
    const std::optional<std::string> onDisk =
        directory ? findWithoutCase(*directory, name) : std::nullopt;
    if (!onDisk) {
        return nullptr;
    }
    ArchivePtr context = loadArchiveTables(
        *onDisk, keySetting ? std::optional<std::string_view>(*keySetting) : std::nullopt);
    if (!context) {
        return nullptr;
    }
    auto& opened = openArchives[candidate];
    opened = std::make_unique<OpenArchive>();
    opened->context = std::move(context);
    return opened.get();
}

struct FoundArchive {
    OpenArchive* archive;
    std::string memberPath; // upper-cased, UTF-8, "/"-separated
};

std::string joinElements(const std::vector<std::string>& elements, std::size_t from) {
    std::string joined;
    for (std::size_t i = from; i < elements.size(); ++i) {
        joined += (i == from ? "" : "/") + elements[i];
    }
    return joined;
}

// Tries an archive for each directory of the path, the shortest prefix first.
std::optional<FoundArchive> findArchiveForPath(std::string_view path) {
    const std::optional<AbsolutePath> absolute = absolutePath(path);
    if (!absolute) {
        return std::nullopt;
    }
    const std::vector<std::string>& spelt = absolute->elements;
    std::vector<std::string> elements;
    std::transform(spelt.begin(), spelt.end(), std::back_inserter(elements), upperCased);
    // The root closes with a separator, which joins it to the first element. The paths are
    // built by appending: on the insert at the front that a literal + string makes, g++ 12
    // at -O3 warns falsely (-Wrestrict).
    const std::string root = upperCased(absolute->root);
    std::string fullPath = root;
    fullPath += joinElements(elements, 0);
    if (lastArchive && fullPath.size() > lastPrefix.size() + 1 &&
        fullPath.starts_with(lastPrefix) && fullPath[lastPrefix.size()] == '/') {
        return FoundArchive{lastArchive, fullPath.substr(lastPrefix.size() + 1)};
    }
    std::string extension = ".";
    extension += extensionSetting.empty() ? DefaultExtension : std::string_view(extensionSetting);
    std::string prefix = root;
    // The prefix's directory as found on disk.
    std::optional<std::string> directory = absolute->root;
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        if (elements[i].empty()) {
            return std::nullopt;
        }
        prefix += (i == 0 ? "" : "/") + elements[i];
        if (OpenArchive* archive =
                openCandidate(prefix + extension, directory, spelt[i] + extension)) {
            lastPrefix = prefix;
            lastArchive = archive;
            return FoundArchive{archive, joinElements(elements, i + 1)};
        }
        directory = directory ? findWithoutCase(*directory, spelt[i]) : std::nullopt;
    }
    return std::nullopt;
}

std::unique_ptr<File> openMember(OpenArchive& archive, const std::string& memberPath) {
    ArchiveContext& context = *archive.context;
    // Without a converter (32764) the path is taken as it is.
    const std::optional<std::string> path = hasTextConversion(context.codePage)
                                                ? textToCodePage(memberPath, context.codePage)
                                                : memberPath;
    const std::optional<FileEntry> entry = path ? findFileEntry(context, *path) : std::nullopt;
    const std::optional<MemberSpan> span = entry ? checkMember(context, *entry) : std::nullopt;
    std::optional<OsFile> file = span ? OsFile::open(context.path) : std::nullopt;
    if (!file) {
        return nullptr;
    }
    if (!span->packed) {
        return std::make_unique<StoredMember>(archive, std::move(*file), span->storedOffset,
                                              entry->dataSize);
    }
    std::optional<std::vector<std::uint8_t>> content =
        readPackedMember(*file, context, *entry, *span);
    if (!content) {
        return nullptr;
    }
    return std::make_unique<PackedMember>(archive, std::move(*content));
}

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
    // An empty key string is kept as set; it derives the default key like no key at all.
    keySetting = std::string(key, strnlen(key, KeyLength));
}

std::unique_ptr<File> openFile(std::string_view path) {
    {
        const std::lock_guard lock(layerLock);
        if (const std::optional<FoundArchive> found = findArchiveForPath(path)) {
            if (std::unique_ptr<File> member = openMember(*found->archive, found->memberPath)) {
                return member;
            }
        }
    }
    // Backslashes separate here too, as they do in the archive lookup.
    return openLooseFile(path);
}

void closeUnusedArchives() {
    const std::lock_guard lock(layerLock);
    std::erase_if(openArchives, [](const auto& item) {
        if (item.second->useCount != 0) {
            return false;
        }
        if (lastArchive == item.second.get()) {
            lastArchive = nullptr;
            lastPrefix.clear();
        }
        return true;
    });
}

} // namespace archive

// The operating system's files and paths under the archive layer on Windows: handles of
// the wide-character calls, with every name converted from UTF-8 to UTF-16, so that a game
// folder named in any script opens.
#include "internal.h"
#include "wide_text.h"

#include <windows.h>

#include <utility>

namespace archive {

namespace {

HANDLE systemHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the root that path begins with ("C:\", "\\server\share\"), or 0.
std::size_t rootLength(std::string_view path) {
    if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSeparator(path[2])) {
        return 3;
    }
    if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) {
        return 0;
    }
    // A network path: the server and the share make up the root.
    std::size_t end = 2;
    for (int part = 0; part < 2 && end <= path.size(); ++part) {
        while (end < path.size() && !isSeparator(path[end])) {
            ++end;
        }
        ++end;
    }
    return std::min(end, path.size());
}

// The system's full form of a path that needs the current folder (a relative path, one
// that begins with a separator, or "C:" without a root), as UTF-8.
std::optional<std::string> fullPathName(std::string_view path) {
    const std::optional<std::wstring> wide = wideText(path.empty() ? "." : path);
    if (!wide) {
        return std::nullopt;
    }
    const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length =
        needed != 0 ? GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr) : 0;
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    full.resize(length);
    return utf8Text(full);
}

} // namespace

std::optional<OsFile> OsFile::open(const std::string& path) {
    const std::optional<std::wstring> name = wideText(path);
    if (!name) {
        return std::nullopt;
    }
    // Others may read, rename or delete the file meanwhile, as they may on POSIX.
    const HANDLE file = CreateFileW(name->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device (NUL, CON) is
    // not a disk file.
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return std::nullopt;
    }
    return OsFile(reinterpret_cast<std::intptr_t>(file), static_cast<std::uint64_t>(size.QuadPart));
}

OsFile::OsFile(std::intptr_t systemHandle, std::uint64_t size)
    : handle(systemHandle), fileSize(size) {}

OsFile::OsFile(OsFile&& other) noexcept
    : handle(std::exchange(other.handle, -1)), fileSize(other.fileSize), position(other.position) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        if (handle != -1) {
            CloseHandle(systemHandle(handle));
        }
        handle = std::exchange(other.handle, -1);
        fileSize = other.fileSize;
        position = other.position;
    }
    return *this;
}

OsFile::~OsFile() {
    if (handle != -1) {
        CloseHandle(systemHandle(handle));
    }
}

std::size_t OsFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each read names its own offset, so no seek goes before it.
        OVERLAPPED at{};
        const std::uint64_t from = offset + done;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(systemHandle(handle), bytes.data() + done, wanted, &got, &at) || got == 0) {
            break;
        }
        done += got;
    }
    position = offset + done;
    return done;
}

std::optional<PathStart> pathStart(std::string_view path) {
    std::size_t root = rootLength(path);
    if (root != 0) {
        return PathStart{std::string(path.substr(0, root)), "", std::string(path.substr(root))};
    }
    // Relative to the current folder, to its drive's root, or to the current folder of a
    // drive: the system knows which.
    const std::size_t given = path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':' ? 2
                              : !path.empty() && isSeparator(path[0])                      ? 1
                                                                                           : 0;
    const std::optional<std::string> base = fullPathName(path.substr(0, given));
    root = base ? rootLength(*base) : 0;
    if (root == 0) {
        return std::nullopt;
    }
    return PathStart{base->substr(0, root), base->substr(root), std::string(path.substr(given))};
}

bool pathExists(const std::string& path) {
    const std::optional<std::wstring> name = wideText(path);
    return name && GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::vector<std::string>> folderNames(const std::string& folder) {
    const std::optional<std::wstring> pattern =
        wideText(folder + (isSeparator(folder.back()) ? "*" : "\\*"));
    if (!pattern) {
        return std::nullopt;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE listing = FindFirstFileW(pattern->c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if (std::optional<std::string> utf8 = utf8Text(name)) {
            names.push_back(std::move(*utf8));
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return names;
}

} // namespace archive

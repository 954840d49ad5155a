// Files replaced whole on Windows, by their UTF-16 names.
#include "archive/wide_text.h"
#include "game/game.h"

#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>

namespace {

// The C library's error number nearest to a system error, for perror.
int errorNumber(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

bool replaceFile(const char* path, std::string_view content) {
    // A name of this process's own, beside the file so that the move stays on one volume:
    // two copies of the game saving at once never write into each other's file.
    const std::optional<std::wstring> target = archive::wideText(path);
    const std::optional<std::wstring> temporary =
        archive::wideText(std::string(path) + "." + std::to_string(GetCurrentProcessId()) + ".new");
    if (!target || target->empty() || !temporary) {
        errno = EINVAL;
        return false;
    }
    const HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errorNumber(GetLastError());
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < content.size();) {
        DWORD wrote = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 30));
        written = WriteFile(file, content.data() + done, wanted, &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    // On the disk before it takes the old file's place, so that a crash or a power cut
    // leaves the old content or the new, never an empty file.
    written = written && FlushFileBuffers(file);
    DWORD error = GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
        error = GetLastError();
    }
    if (written && MoveFileExW(temporary->c_str(), target->c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    error = written ? GetLastError() : error;
    DeleteFileW(temporary->c_str());
    errno = errorNumber(error);
    return false;
}

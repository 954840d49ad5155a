#include "folders.h"

#include <shlobj.h>
#include <windows.h>

#include <string>

namespace fs = std::filesystem;

fs::path executableFolder() {
    // A path longer than MAX_PATH is cut short and reported as filling the whole buffer.
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) {
            return {};
        }
        if (length < program.size()) {
            program.resize(length);
            return fs::path(program).parent_path();
        }
        program.resize(2 * program.size());
    }
}

// The user's roaming application data folder (%APPDATA%), as the shell knows it.
fs::path userDataFolder() {
    wchar_t* folder = nullptr;
    fs::path found;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK) {
        found = folder;
    }
    CoTaskMemFree(folder);
    return found;
}

// Windows keeps a program's settings beside its data.
fs::path userConfigFolder() {
    return userDataFolder();
}

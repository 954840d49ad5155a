#include "folders.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

fs::path executableFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// As the XDG base directories define it: XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share.
fs::path userDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && fs::path(dataHome).is_absolute()) {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return fs::path(home) / ".local" / "share";
}

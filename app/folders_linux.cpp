#include "folders.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

fs::path executableFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

namespace {

// As the XDG base directories define them: the variable when it holds an absolute path, else
// the default under the home folder.
fs::path baseFolder(const char* variable, const fs::path& underHome) {
    const char* set = std::getenv(variable);
    if (set != nullptr && fs::path(set).is_absolute()) {
        return set;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    return fs::path(home) / underHome;
}

} // namespace

fs::path userDataFolder() {
    return baseFolder("XDG_DATA_HOME", fs::path(".local") / "share");
}

fs::path userConfigFolder() {
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

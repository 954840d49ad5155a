// The platform's answers to where things are, for the game's folders. One file a
// platform implements them.
#pragma once

#include <filesystem>

// The folder that holds the running program; empty when the system does not tell.
std::filesystem::path executableFolder();
// The folder where the user's programs keep their data: on Linux $XDG_DATA_HOME, else
// ~/.local/share; on Windows the user's application data folder (%APPDATA%); empty when
// it is not known.
std::filesystem::path userDataFolder();
// The folder where the user's programs keep their settings: on Linux $XDG_CONFIG_HOME, else
// ~/.config; on Windows the same application data folder; empty when it is not known.
std::filesystem::path userConfigFolder();

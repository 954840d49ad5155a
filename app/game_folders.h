// Where the real program finds its data and keeps its best score, wherever it is started
// from. The game itself opens "image/...", "sound/..." and "result.txt" relative to the
// working directory; this decides what they are relative to.
#pragma once

#include <filesystem>

// Whether a folder holds the game's data: image.data, or an image/ folder with the title
// picture. A stray image/ or sound/ folder elsewhere does not count.
bool holdsGameData(const std::filesystem::path& folder);

// Run once before the game starts. In order:
// - the working directory holds the game's data: nothing changes;
// - the folder of the executable holds it: the kit reads the game's data from there, and
//   result.txt stays in the working directory;
// - the installed data folder (share/lilyhop beside the executable's bin/, or as Debian
//   installs games, share/games/lilyhop beside its games/) holds it: the kit reads the
//   game's data from there, and the working directory becomes the user's data folder for
//   the game, made when missing, so that result.txt is kept there.
// Otherwise nothing changes, and false tells that the game's data is nowhere.
bool useGameFolders();

// Where the real program finds its data and keeps its best score, wherever it is started
// from. The game itself opens "image/...", "sound/..." and "result.txt" relative to the
// working directory; this decides what they are relative to.
#pragma once

namespace kit::sdl {

// Run once before the game starts. In order:
// - the working directory holds the game's data (image.data, image/, sound.data or
//   sound/): nothing changes;
// - the folder of the executable holds it: the kit reads the game's data from there, and
//   result.txt stays in the working directory;
// - the installed data folder (share/lilyhop beside the executable's bin/) holds it: the
//   kit reads the game's data from there, and the working directory becomes the user's
//   data folder for the game, $XDG_DATA_HOME/lilyhop (~/.local/share/lilyhop without
//   it), made when missing, so that result.txt is kept there.
void useGameFolders();

} // namespace kit::sdl

// The player's options, kept between runs by the real program in the file "settings" of the
// game's configuration folder (lilyhop/ in the user's configuration folder, on Linux
// $XDG_CONFIG_HOME/lilyhop/settings). It is text, one name=value a line: fullscreen=0 or 1,
// mute=0 or 1. Blank lines, lines starting with #, and names the game does not know are
// allowed, and kept as they are when the game writes the file.
#pragma once

#include "kit/kit.h"

#include <optional>
#include <string>
#include <string_view>

// The options a settings file's text sets, the defaults for those it does not name (the
// last line of a name counts); nothing when the text is odd, with the first odd line told
// in oddity.
std::optional<kit::PlayerOptions> parseSettings(std::string_view text, std::string& oddity);

// The text with the options written in: the first line of each option replaced in its
// place, its repeats dropped, a missing one added at the end; every other line as it was.
std::string settingsWith(std::string_view text, kit::PlayerOptions options);

// Run once before the game starts: hands the kit the game's configuration folder and the
// options of the settings file, and has the player's changes saved there. A settings file
// that cannot be read, or is odd, is not used; a line on standard error says so.
void usePlayerSettings();

// Writes the options into the settings file, keeping its other lines, and makes the folder
// when it is missing. When it cannot, the file stays as it was and a line on standard
// error says why.
void savePlayerSettings(kit::PlayerOptions options);

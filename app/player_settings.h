// The player's options, kept between runs by the real program in the file "settings" of the
// game's configuration folder (lilyhop/ in the user's configuration folder: on Linux
// $XDG_CONFIG_HOME/lilyhop/settings, on Windows %APPDATA%\lilyhop\settings). It is text, one
// name=value a line: fullscreen=0 or 1, mute=0 or 1, and for the online board board=URL (an
// http:// or https:// address; empty for none) and name=NAME (the player's name there), which
// the game reads and never writes. Blank lines, lines starting with #,
// names the game does not know and lines it cannot read are kept as they are when the game
// writes the file, so that a hand-edited file keeps working and keeps the hand's work.
#pragma once

#include "kit/kit.h"

#include <string>
#include <string_view>
#include <vector>

// The online board the player chose, and the name the game sends there; no url for none.
struct BoardChoice {
    std::string url;
    std::string name;
};

// What a settings file's text says: the options of its known names, the defaults for those
// it does not name (the last readable line of a name counts), and what is wrong with each
// line the game cannot read (a line that is not name=value, a known option whose value is
// not 0 or 1, a board that is not an http:// or https:// address, an empty name), as
// "line N is not ...", in the order of the lines.
struct SettingsText {
    kit::PlayerOptions options;
    BoardChoice board;
    std::vector<std::string> unreadable;
};
SettingsText parseSettings(std::string_view text);

// The text with the options written in: the first readable line of each option replaced in
// its place, its readable repeats dropped, a missing one added at the end; every other line
// as it was (those the game cannot read among them), with the text's own line ends and byte
// order mark.
std::string settingsWith(std::string_view text, kit::PlayerOptions options);

// Run once before the game starts: hands the kit the game's configuration folder and the
// options of the settings file, and has the player's changes saved there; the board the file
// names. The lines it cannot read are told in one line on standard error; a file that is
// not a text file, or cannot be read, is not used, and a line on standard error says why.
BoardChoice usePlayerSettings();

// Writes the options into the settings file, keeping its other lines, and makes the folder
// when it is missing. The file is read first, and a file that cannot be read as text is
// never written. When it cannot write, the file stays as it was and a line on standard
// error says why.
void savePlayerSettings(kit::PlayerOptions options);

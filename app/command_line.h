// The real program's command line. The game itself takes no arguments; the command line can
// ask for the help or the version instead of a game, for a replay played before it, or for
// the online board the games are sent to.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

enum class CommandAction { Play, ShowHelp, ShowVersion, Refuse };

struct CommandLine {
    CommandAction action = CommandAction::Play;
    std::string refused;                   // Refuse: why, naming the argument not taken
    std::optional<std::string> replayFile; // Play: --replay FILE
    // Play: --board URL, over the settings file's board=URL.
    std::optional<std::string> boardUrl = std::nullopt;
    // Play: --name NAME, as name=NAME in the settings file.
    std::optional<std::string> playerName = std::nullopt;
};

// arguments: the program's arguments without its name. Each argument is taken in turn;
// anything after the help or the version is refused, as is anything unknown.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// The program's answer to a command line that does not play: the help or the version on out
// and exit code 0, or the refused argument and a usage line on err and exit code 2. Nothing
// when the game is to be played.
std::optional<int> answerCommandLine(const CommandLine& commandLine, std::ostream& out,
                                     std::ostream& err);

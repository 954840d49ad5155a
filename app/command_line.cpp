/*
 * Turns the program's arguments into a CommandLine, then answers those that ask for no game with
 * text and an exit code. Parsing prints nothing: a refusal travels as an action with its reason,
 * and answerCommandLine writes it out. The caller parses first and goes on to the game only when
 * the answer is empty.
 */
#include "app/command_line.h"

#include <string_view>

namespace {

// Each of --replay, --board and --name at most once, in any order; --help and --version alone.
constexpr std::string_view usageLine =
    "Usage: lilyhop [--help | --version | [--replay FILE] [--board URL] [--name NAME]]\n";

constexpr std::string_view helpText =
    "Plays Lilyhop, a keyboard arcade game in a 640 x 480 window.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "      --replay FILE\n"
    "                 play a recorded game (last.replay, best.replay) in the window, then\n"
    "                 go on from the title\n"
    "      --board URL\n"
    "                 send each game to the online board at URL (http:// or https://), as\n"
    "                 board=URL in the settings file does\n"
    "      --name NAME\n"
    "                 the player's name on the board, as name=NAME in the settings file\n"
    "\n"
    "Arrow keys steer, Z or Return confirms, Z, C or Space hands control to the other\n"
    "piece, Escape quits. F11 or Alt+Return switches to the whole screen and back, M mutes\n"
    "the sound. A game controller plays too: the d-pad or the left stick steers, A, B and X\n"
    "are Z, C and Space, Start is Return and Back is Escape.\n";

} // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
    CommandLine commandLine;
    // Builds a new CommandLine, so options taken before the bad argument are dropped with it.
    const auto refuse = [](std::string why) { return CommandLine{CommandAction::Refuse, why, {}}; };
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        const std::string_view text = *argument;
        const bool playing = commandLine.action == CommandAction::Play;
        // Help and version must come first as well as last: after "--name A", "--help" matches no
        // branch and is refused.
        const bool alone =
            playing && !commandLine.replayFile && !commandLine.boardUrl && !commandLine.playerName;
        if (alone && (text == "--help" || text == "-h")) {
            commandLine.action = CommandAction::ShowHelp;
        } else if (alone && text == "--version") {
            commandLine.action = CommandAction::ShowVersion;
        } else if (playing && !commandLine.replayFile && text == "--replay") {
            // The step onto the value uses it up, so the loop goes on after it. The value is taken
            // as it stands: "--replay --help" names a file called --help.
            if (++argument == arguments.end()) {
                return refuse("--replay needs the replay's file after it");
            }
            commandLine.replayFile = *argument;
        } else if (playing && !commandLine.boardUrl && text == "--board") {
            if (++argument == arguments.end()) {
                return refuse("--board needs the board's address after it");
            }
            const std::string_view url = *argument;
            // Only the beginning is checked, in lower case. An empty address fails too, so a
            // boardUrl that is set is never empty.
            if (!url.starts_with("http://") && !url.starts_with("https://")) {
                return refuse("--board needs an http:// or https:// address, not '" +
                              std::string(url) + "'");
            }
            commandLine.boardUrl = std::string(url);
        } else if (playing && !commandLine.playerName && text == "--name") {
            // The test for the end comes first, since the end must not be dereferenced.
            if (++argument == arguments.end() || std::string_view(*argument).empty()) {
                return refuse("--name needs the player's name after it");
            }
            commandLine.playerName = *argument;
        } else {
            // Known options land here too when repeated: in "--replay a --replay b" the second
            // --replay is the one reported.
            return refuse("unknown argument '" + std::string(text) + "'");
        }
    }
    return commandLine;
}

std::optional<int> answerCommandLine(const CommandLine& commandLine, std::ostream& out,
                                     std::ostream& err) {
    switch (commandLine.action) {
    case CommandAction::Play:
        // Distinct from 0, which tells the caller to end successfully without a game.
        return std::nullopt;
    case CommandAction::ShowHelp:
        out << usageLine << helpText;
        return 0;
    case CommandAction::ShowVersion:
        out << "Lilyhop " LILYHOP_VERSION "\n";
        return 0;
    case CommandAction::Refuse:
        break;
    }
    err << "lilyhop: " << commandLine.refused << "\n" << usageLine;
    return 2;
}

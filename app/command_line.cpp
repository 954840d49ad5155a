#include "app/command_line.h"

#include <string_view>

namespace {

constexpr std::string_view usageLine = "Usage: lilyhop [--help | --version]\n";

constexpr std::string_view helpText =
    "Plays Lilyhop, a keyboard arcade game in a 640 x 480 window.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Arrow keys steer, Z or Return confirms, Z, C or Space hands control to the other\n"
    "piece, Escape quits. F11 or Alt+Return switches to the whole screen and back, M mutes\n"
    "the sound. A game controller plays too: the d-pad or the left stick steers, A, B and X\n"
    "are Z, C and Space, Start is Return and Back is Escape.\n";

} // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
    CommandLine commandLine;
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        if (commandLine.action == CommandAction::Play && (text == "--help" || text == "-h")) {
            commandLine.action = CommandAction::ShowHelp;
        } else if (commandLine.action == CommandAction::Play && text == "--version") {
            commandLine.action = CommandAction::ShowVersion;
        } else {
            return {CommandAction::Refuse, std::string(text)};
        }
    }
    return commandLine;
}

std::optional<int> answerCommandLine(const CommandLine& commandLine, std::ostream& out,
                                     std::ostream& err) {
    switch (commandLine.action) {
    case CommandAction::Play:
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
    err << "lilyhop: unknown argument '" << commandLine.refused << "'\n" << usageLine;
    return 2;
}

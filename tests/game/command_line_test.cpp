// The real program's command line, answered without starting the kit.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compared in full, newline included: a refused line must end with it on standard error, and the
// help must open with it. A change to the wording has to be made here and in the program together.
const std::string usageLine =
    "Usage: lilyhop [--help | --version | [--replay FILE] [--board URL] [--name NAME]]\n";

// The arguments are handed over without the program's name. Each case is parsed and then answered
// into two string streams, so the test reads what a terminal would show without a process of its
// own.
TEST(CommandLine, EachArgumentListGetsItsAnswerAndExitCode) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<int> exitCode; // nothing: the game is played
        // Only a beginning, so the help case can give the usage line and leave the rest of the
        // help open. Empty means that nothing at all may be written.
        std::string out;             // what standard output begins with
        std::string err;             // the whole of standard error
        std::optional<std::string> replayFile = std::nullopt;
    };
    // Arguments are taken from left to right and the first one that does not fit is named: "-x
    // --help" is refused for -x, "--version --help" for --help. The word after --replay is taken
    // whatever it looks like, so "--replay --help" plays a file called --help.
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, 0, usageLine, ""},
        {{"-h"}, 0, usageLine, ""},
        {{"--version"}, 0, "Lilyhop " LILYHOP_VERSION "\n", ""},
        {{"--fullscreen"}, 2, "", "lilyhop: unknown argument '--fullscreen'\n" + usageLine},
        {{"result.txt"}, 2, "", "lilyhop: unknown argument 'result.txt'\n" + usageLine},
        {{""}, 2, "", "lilyhop: unknown argument ''\n" + usageLine},
        {{"--HELP"}, 2, "", "lilyhop: unknown argument '--HELP'\n" + usageLine},
        {{"--help=1"}, 2, "", "lilyhop: unknown argument '--help=1'\n" + usageLine},
        {{"--version", "--help"}, 2, "", "lilyhop: unknown argument '--help'\n" + usageLine},
        {{"--help", "extra"}, 2, "", "lilyhop: unknown argument 'extra'\n" + usageLine},
        {{"-x", "--help"}, 2, "", "lilyhop: unknown argument '-x'\n" + usageLine},
        {{"--replay", "best.replay"}, std::nullopt, "", "", "best.replay"},
        {{"--replay", "--help"}, std::nullopt, "", "", "--help"},
        {{"--replay"}, 2, "", "lilyhop: --replay needs the replay's file after it\n" + usageLine},
        {{"--replay", "a", "--replay", "b"},
         2,
         "",
         "lilyhop: unknown argument '--replay'\n" + usageLine},
        {{"--help", "--replay", "a"}, 2, "", "lilyhop: unknown argument '--replay'\n" + usageLine},
    };
    for (const Case& c : cases) {
        std::string line;
        // The brackets keep an empty argument visible in the trace, as " []".
        for (const char* argument : c.arguments) {
            line += std::string(" [") + argument + "]";
        }
        SCOPED_TRACE("lilyhop" + line);
        std::ostringstream out;
        std::ostringstream err;
        const CommandLine commandLine = parseCommandLine(c.arguments);
        EXPECT_EQ(answerCommandLine(commandLine, out, err), c.exitCode);
        EXPECT_EQ(commandLine.replayFile, c.replayFile);
        EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
        // An empty prefix matches any output, so this line is what catches text on standard output
        // in the cases that expect none.
        EXPECT_EQ(out.str().empty(), c.out.empty());
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST(CommandLine, ABoardIsNamedByItsHttpAddressBesideAReplayOrAlone) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<std::string> boardUrl; // nothing: refused, or no board
        // The message alone; the usage line that follows it is added in the comparison below.
        std::string err;
    };
    const Case cases[] = {
        {{"--board", "https://board.example.org/"}, "https://board.example.org/", ""},
        {{"--replay", "a", "--board", "http://127.0.0.1:8081"}, "http://127.0.0.1:8081", ""},
        {{"--board", "http://b", "--replay", "a"}, "http://b", ""},
        {{"--board"}, std::nullopt, "lilyhop: --board needs the board's address after it\n"},
        {{"--board", "board.example.org"},
         std::nullopt,
         "lilyhop: --board needs an http:// or https:// address, not 'board.example.org'\n"},
        {{"--board", "http://a", "--board", "http://b"},
         std::nullopt,
         "lilyhop: unknown argument '--board'\n"},
        {{"--board", "http://a", "--help"}, std::nullopt, "lilyhop: unknown argument '--help'\n"},
        {{"--name", "Kaeru", "--board", "http://a"}, "http://a", ""},
        {{"--board", "http://a", "--name"},
         std::nullopt,
         "lilyhop: --name needs the player's name after it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::ostringstream out;
        std::ostringstream err;
        const CommandLine commandLine = parseCommandLine(c.arguments);
        const std::optional<int> exitCode = answerCommandLine(commandLine, out, err);
        // The exit code follows from the message: no message means the game is played, any message
        // means 2.
        EXPECT_EQ(exitCode, c.err.empty() ? std::nullopt : std::optional(2));
        EXPECT_EQ(commandLine.boardUrl, c.boardUrl);
        EXPECT_EQ(err.str(), c.err.empty() ? "" : c.err + usageLine);
    }
}

TEST(CommandLine, TheUsageLineAndTheHelpNameEveryOptionTheGameTakes) {
    std::ostringstream out;
    std::ostringstream err;
    // The command line is built by hand, so the parser plays no part in it. The rest of the test
    // reads this output, hence the assertion that stops.
    ASSERT_EQ(answerCommandLine({CommandAction::ShowHelp, "", {}}, out, err), 0);
    const std::string help = out.str();
    // The + 1 keeps the line feed, which usageLine has too. Without any line feed, npos + 1 wraps
    // to 0 and the empty usage fails the next check.
    const std::string usage = help.substr(0, help.find('\n') + 1);
    EXPECT_EQ(usage, usageLine);
    struct Option {
        const char* named; // as the usage line and the help name it
        std::vector<const char*> arguments;
    };
    // Kept by hand: a new option is covered only once it has a row here, with arguments that the
    // parser accepts.
    const Option options[] = {
        {"--help", {"--help"}},
        {"--version", {"--version"}},
        {"--replay FILE", {"--replay", "last.replay"}},
        {"--board URL", {"--board", "https://board.example.org/"}},
        {"--name NAME", {"--name", "Kaeru"}},
    };
    for (const Option& option : options) {
        SCOPED_TRACE(option.named);
        EXPECT_NE(parseCommandLine(option.arguments).action, CommandAction::Refuse);
        EXPECT_NE(usage.find(option.named), std::string::npos);
        // The search starts behind the usage line, so a name found only there does not count as
        // explained.
        EXPECT_NE(help.find(option.named, usage.size()), std::string::npos);
    }
    for (const char* named : {"F11", "Alt+Return", "M mutes"}) {
        EXPECT_NE(help.find(named), std::string::npos) << named;
    }
}

} // namespace

// The online board's server as a program of its own, for the tests and the benchmark that
// talk to it over HTTP, and the games they submit to it, recorded by the headless runner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace board_test {

// A program started with its command (a path, or a name found on the PATH, then its
// arguments), its standard error appended to a log; it counts as started once it has printed
// its first line, and is stopped with SIGTERM when this goes. Throws when it ends before.
class Program {
  public:
    Program(std::vector<std::string> command, const std::filesystem::path& log);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // SIGTERM, as systemd stops the board; its exit code, or -1 when a signal ended it.
    int stop();
    // SIGKILL: the board has no time to finish anything.
    void kill9();

    std::string firstLine;
    // The port at the end of the first line, as lilyhop-board prints the address it
    // listens on; 0 when there is none.
    int port = 0;

  private:
    pid_t pid = -1;
};

std::string textOf(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, std::string_view text);

// The replay the headless runner at `runner` records playing `script` with `seed`, made in
// `folder`. Throws when the runner fails.
std::string recordReplay(const std::filesystem::path& runner, const std::filesystem::path& folder,
                         const std::string& script, std::uint32_t seed);

} // namespace board_test

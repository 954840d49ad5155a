/*
 * Runs a child process with fork and execvp, and moves text between files and strings. The
 * constructor waits on a pipe for the child's first output line; stop and kill9 then signal the
 * child and reap it, clearing pid so that it is waited for once. recordReplay writes a script
 * file, feeds it to the runner through the shell and reads the replay back.
 */
#include "tests/support/board_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace board_test {

namespace fs = std::filesystem;

Program::Program(std::vector<std::string> command, const fs::path& log) {
    int output[2];
    if (pipe(output) != 0) {
        throw std::runtime_error("pipe");
    }
    pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        const int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(errors, STDERR_FILENO);
        close(output[0]);
        std::vector<char*> arguments;
        for (std::string& argument : command) {
            arguments.push_back(argument.data());
        }
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this end open, fgets would never see end of file if the child died
    // silently.
    close(output[1]);
    FILE* out = fdopen(output[0], "r");
    char line[256] = {};
    const bool started = std::fgets(line, sizeof line, out) != nullptr;
    std::fclose(out);
    if (!started) {
        // The destructor does not run when the constructor throws, so the child is reaped here.
        stop();
        throw std::runtime_error(command[0] + " did not start: " + textOf(log));
    }
    firstLine = line;
    if (const char* colon = std::strrchr(line, ':')) {
        // A line ending in ":8080" gives 8080; atoi stops at the newline.
        port = std::atoi(colon + 1);
    }
}

Program::~Program() {
    stop();
}

int Program::stop() {
    int status = -1;
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        pid = -1;
    }
    // With no child left, status is still -1, which WIFEXITED rejects, so a second stop gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Program::kill9() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

std::string textOf(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, std::string_view text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the function returns.
    std::ofstream(file, std::ios::binary) << text;
}

std::string recordReplay(const fs::path& runner, const fs::path& folder, const std::string& script,
                         std::uint32_t seed) {
    const fs::path scriptFile = folder / ("script-" + std::to_string(seed));
    const fs::path replayFile = folder / ("game-" + std::to_string(seed) + ".replay");
    writeText(scriptFile, script);
    const std::string command = runner.string() + " --seed " + std::to_string(seed) +
                                " --record '" + replayFile.string() + "' < '" +
                                scriptFile.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the runner did not record the game");
    }
    return textOf(replayFile);
}

} // namespace board_test

/*
 * Builds one shell command that enters the folder, runs the program with its three streams
 * redirected, and unpacks the exit code from the wait status.
 */
#include "run_program.h"

#include <sys/wait.h>

#include <cstdlib>

int runProgram(const std::string& program, const std::string& options,
               const std::filesystem::path& folder) {
    const std::string command = "cd '" + folder.string() + "' && " + program + " " + options +
                                " < instructions > output 2> errors";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/*
 * Forks, drops root in the child and turns the child's exit code into the result.
 */
#include "without_root.h"

#include <sys/wait.h>
#include <unistd.h>

namespace archive_test {

bool holdsWithoutRootsOverride(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t Nobody = 65534;
        // The group goes first: once setuid has given root up, setgid would be refused.
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) {
            _exit(2);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace archive_test

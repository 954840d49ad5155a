/*
 * Sets variables through the POSIX calls, replacing a value that is already there.
 */
#include "environment.h"

#include <cstdlib>

void setEnvironment(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

const char* const NullDevice = "/dev/null";

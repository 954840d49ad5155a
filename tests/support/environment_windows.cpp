#include "environment.h"

#include <cstdlib>

void setEnvironment(const char* name, const char* value) {
    // An empty value removes the variable.
    _putenv_s(name, value != nullptr ? value : "");
}

const char* const NullDevice = "NUL";

// Running a check without the system's administrator rights: one file a platform.
#pragma once

#include <functional>

namespace archive_test {

// Runs check where root's right to list any folder does not hold: on POSIX in a child
// process that gives root up for the user nobody; on Windows, whose folders have no
// permission bits that the tests set, in this process. True when check returned true.
bool holdsWithoutRootsOverride(const std::function<bool()>& check);

} // namespace archive_test

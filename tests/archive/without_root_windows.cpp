/*
 * Runs the check in the calling process and returns its verdict unchanged.
 */
#include "without_root.h"

namespace archive_test {

bool holdsWithoutRootsOverride(const std::function<bool()>& check) {
    return check();
}

} // namespace archive_test

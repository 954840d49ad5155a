#!/usr/bin/env bash
# The shipped program holds none of the SDL kit's test hooks: no function that the hooks
# library defines is in it.
#
# Usage: no_test_hooks.sh HOOKS-LIBRARY PROGRAM
set -euo pipefail

hooks_library=$1
program=$2

# nm prints "ADDRESS TYPE NAME", and a demangled NAME may hold spaces. Only the library's
# own global functions (T) count: its weak ones (W) are inline code from headers, which the
# program may well hold too.
hooks=$(nm --defined-only -C "$hooks_library" | sed -n 's/^[0-9a-f]* T //p' | sort -u)
symbols=$(nm -C "$program" | sed 's/^[0-9a-f ]* [A-Za-z] //' | sort -u)
# With nothing on either side the comparison below would pass whatever the program holds.
[ -n "$hooks" ] || { echo "FAIL: nm finds no functions in $hooks_library"; exit 1; }
[ -n "$symbols" ] || { echo "FAIL: nm finds no symbols in $program"; exit 1; }

found=$(comm -12 <(echo "$hooks") <(echo "$symbols"))
if [ -n "$found" ]; then
    echo "FAIL: $program holds these test hooks of $hooks_library:"
    echo "$found"
    exit 1
fi
echo "none of the $(wc -l <<<"$hooks") functions of $hooks_library is in $program"

#!/usr/bin/env bash
# A program holds no function of a library it must not link: the shipped game none of the SDL
# kit's test hooks, the headless runner and the board's server none of the game's own program.
#
# Usage: holds_none_of.sh LIBRARY PROGRAM
set -euo pipefail

library=$1
program=$2

# nm prints "ADDRESS TYPE NAME", and a demangled NAME may hold spaces. Only the library's
# own global functions (T) count: its weak ones (W) are inline code from headers, which the
# program may well hold too.
functions=$(nm --defined-only -C "$library" | sed -n 's/^[0-9a-f]* T //p' | sort -u)
symbols=$(nm -C "$program" | sed 's/^[0-9a-f ]* [A-Za-z] //' | sort -u)
# With nothing on either side the comparison below would pass whatever the program holds.
[ -n "$functions" ] || { echo "FAIL: nm finds no functions in $library"; exit 1; }
[ -n "$symbols" ] || { echo "FAIL: nm finds no symbols in $program"; exit 1; }

found=$(comm -12 <(echo "$functions") <(echo "$symbols"))
if [ -n "$found" ]; then
    echo "FAIL: $program holds these functions of $library:"
    echo "$found"
    exit 1
fi
echo "none of the $(wc -l <<<"$functions") functions of $library is in $program"

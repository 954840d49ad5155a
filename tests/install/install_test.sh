#!/usr/bin/env bash
# The installed game: cmake --install into a temporary prefix puts the program, its data,
# the desktop entry, the metainfo and the icons where they belong (check_install.sh); the
# installed program, started from another folder or from one with a stray image/ and
# sound/, shows the title and keeps its best score in the user's data folder; the built
# program, started from another folder, finds its data beside itself; and the window is
# created once and shown once (ctest runs it under xvfb-run).
#
# Usage: install_test.sh BUILD-FOLDER WINDOW-MATCHES TITLE.png
set -uo pipefail

build=$(realpath "$1")
window_matches=$(realpath "$2")
title=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=play_installed.sh
source "$(dirname "$0")/play_installed.sh"

prefix=$scratch/prefix
echo "-- cmake --install"
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"; then
    cat "$scratch/install.log"
    fail "cmake --install failed"
fi
"$(dirname "$0")/check_install.sh" "$prefix" || fail "the installed files do not check out"

echo "-- the installed game, started from another folder"
mkdir -p "$scratch/elsewhere"
play "$prefix/bin/lilyhop" "$scratch/elsewhere" "$scratch/data-home/lilyhop"
[ -z "$(ls -A "$scratch/elsewhere")" ] || fail "the game wrote into the folder it was started from"

# A folder with an image/ and a sound/ that are not the game's (here an empty sound/ and an
# image/ of something else) is no data folder: the game still finds its installed data.
echo "-- the installed game, started from a folder with a stray image/ and sound/"
mkdir -p "$scratch/stray/image" "$scratch/stray/sound"
echo "not the game's" >"$scratch/stray/image/notes.txt"
play "$prefix/bin/lilyhop" "$scratch/stray" "$scratch/data-home/lilyhop"

# The installed game moves to the user's data folder before it plays: a replay named
# relative to where it was started is still found there (this one is cut short, which the
# game tells without a display).
echo "-- the installed game, given a replay by a relative name"
printf 'format 1\nplay\nframes 2\n' >"$scratch/elsewhere/cut.replay"
(cd "$scratch/elsewhere" && env -u DISPLAY XDG_DATA_HOME="$scratch/data-home" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$prefix/bin/lilyhop" --replay cut.replay >/dev/null 2>"$scratch/replay.err")
code=$?
[ "$code" = 2 ] || fail "the game played cut.replay with exit code $code, not 2"
grep -q "cut.replay cannot be played: it does not end with the checks" "$scratch/replay.err" ||
    fail "the game did not find cut.replay: $(head -n 1 "$scratch/replay.err")"
rm "$scratch/elsewhere/cut.replay"

echo "-- the built game, started from another folder: its data beside it, result.txt here"
play "$build/game/lilyhop" "$scratch/elsewhere" "$scratch/elsewhere"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all install checks passed"

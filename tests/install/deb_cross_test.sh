#!/usr/bin/env bash
# The Debian package for another processor, cross-built on this machine: dpkg-buildpackage
# -a ARCHITECTURE builds it from a copy of the sources; lintian finds no error and no warning;
# the package's version is the one the program tells; and unpacked with dpkg -x into a
# temporary root, its files are where Debian puts games (check_install.sh) and the unpacked
# game, started under the emulator from another folder, shows the title from its data. ./test
# runs it under xvfb-run; the host's own package is deb_test.sh's.
#
# Usage: deb_cross_test.sh ARCHITECTURE EMULATOR WINDOW-MATCHES TITLE.png
set -uo pipefail

architecture=$1
emulator=$2
sources=$(realpath "$(dirname "$0")/../..")
window_matches=$(realpath "$3")
title=$(realpath "$4")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=play_installed.sh
source "$(dirname "$0")/play_installed.sh"

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) of the $architecture Debian package failed"
        exit 1
    fi
    echo "all checks of the $architecture Debian package passed"
    exit 0
}

echo "-- dpkg-buildpackage -a$architecture -us -uc -b"
mkdir "$scratch/lilyhop"
(cd "$sources" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf -) | tar -x -C "$scratch/lilyhop"
options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
if ! (cd "$scratch/lilyhop" && DEB_BUILD_OPTIONS=$options nice -n 10 \
    dpkg-buildpackage -a"$architecture" -us -uc -b) >"$scratch/build.log" 2>&1; then
    tail -n 40 "$scratch/build.log"
    fail "dpkg-buildpackage failed"
    finish
fi
packages=("$scratch"/lilyhop_*_"$architecture".deb)
deb=${packages[0]}
[ -f "$deb" ] || { fail "dpkg-buildpackage made no lilyhop_*_$architecture.deb"; finish; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$architecture" ] ||
    fail "the package is for $(dpkg-deb --field "$deb" Architecture), not $architecture"

echo "-- lintian"
lintian --fail-on error,warning --display-info "$scratch"/lilyhop_*_"$architecture".changes ||
    fail "lintian finds errors or warnings"

echo "-- the package unpacked with dpkg -x"
root=$scratch/root
dpkg -x "$deb" "$root"
"$(dirname "$0")/check_install.sh" "$root/usr" games || fail "the unpacked files do not check out"
file -b "$root/usr/games/lilyhop"
told=$($emulator "$root/usr/games/lilyhop" --version)
[ "$(basename "$deb")" = "lilyhop_${told#Lilyhop }_$architecture.deb" ] ||
    fail "the package is $(basename "$deb"), but the program says it is $told"

echo "-- the unpacked game under $emulator, started from another folder"
# The game as the player's shell would start it on its own processor.
mkdir "$scratch/bin"
printf '#!/bin/sh\nexec %s %s "$@"\n' "$emulator" "$root/usr/games/lilyhop" >"$scratch/bin/lilyhop"
chmod +x "$scratch/bin/lilyhop"
mkdir -p "$scratch/elsewhere"
play "$scratch/bin/lilyhop" "$scratch/elsewhere" "$scratch/data-home/lilyhop"
[ -z "$(ls -A "$scratch/elsewhere")" ] || fail "the game wrote into the folder it was started from"
finish

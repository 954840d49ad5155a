#!/usr/bin/env bash
# The Debian package: dpkg-buildpackage builds it from a copy of the sources in a minimal
# Debian 12 that holds only the declared Build-Depends (scripts/build-deb), so that it builds
# on a clean system and nothing lands in the repository or beside it; lintian finds no error
# and no warning; the package's version is the one the program tells; and unpacked with
# dpkg -x into a temporary root, its files are where Debian puts games (check_install.sh)
# and the unpacked game, started from another folder, shows the title from its data in
# share/games/lilyhop and keeps its best score in the user's data folder. ./test runs it
# under xvfb-run.
#
# Usage: deb_test.sh WINDOW-MATCHES TITLE.png
set -uo pipefail

sources=$(realpath "$(dirname "$0")/../..")
window_matches=$(realpath "$1")
title=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=play_installed.sh
source "$(dirname "$0")/play_installed.sh"

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) of the Debian package failed"
        exit 1
    fi
    echo "all checks of the Debian package passed"
    exit 0
}

echo "-- dpkg-buildpackage -us -uc -b in a minimal Debian 12 (scripts/build-deb)"
if ! "$sources/scripts/build-deb" "$scratch"; then
    fail "the package does not build on a clean system"
    finish
fi
architecture=$(dpkg --print-architecture)
packages=("$scratch"/lilyhop_*_"$architecture".deb)
deb=${packages[0]}
[ -f "$deb" ] || { fail "dpkg-buildpackage made no lilyhop_*_$architecture.deb"; finish; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb --contents "$deb"

echo "-- lintian"
lintian --fail-on error,warning --display-info "$scratch"/lilyhop_*_"$architecture".changes ||
    fail "lintian finds errors or warnings"

echo "-- the package unpacked with dpkg -x"
root=$scratch/root
dpkg -x "$deb" "$root"
"$(dirname "$0")/check_install.sh" "$root/usr" games || fail "the unpacked files do not check out"
told=$("$root/usr/games/lilyhop" --version)
[ "$(basename "$deb")" = "lilyhop_${told#Lilyhop }_$architecture.deb" ] ||
    fail "the package is $(basename "$deb"), but the program says it is $told"

echo "-- the unpacked game, started from another folder"
mkdir -p "$scratch/elsewhere"
play "$root/usr/games/lilyhop" "$scratch/elsewhere" "$scratch/data-home/lilyhop"
[ -z "$(ls -A "$scratch/elsewhere")" ] || fail "the game wrote into the folder it was started from"
finish

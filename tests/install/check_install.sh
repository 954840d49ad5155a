#!/usr/bin/env bash
# The files of an installed game where README's "Installing" puts them, or with games, where
# the Debian package puts them (the program in games/, its data in share/games/lilyhop/),
# and its desktop entry and AppStream metainfo valid as installed. The installed_game test,
# the packager's stage of ./test and the Debian package's test check their install with it.
#
# Usage: check_install.sh PREFIX [games]
set -uo pipefail

prefix=$1
if [ "${2:-}" = games ]; then
    program=games/lilyhop
    data=share/games/lilyhop
else
    program=bin/lilyhop
    data=share/lilyhop
fi
app_id=io.github.lilyhop.lilyhop
desktop=$prefix/share/applications/$app_id.desktop
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -x "$prefix/$program" ] || fail "no program $program"
# The data ships packed or, with LILYHOP_LOOSE_DATA, as folders.
for kind in image sound; do
    [ -f "$prefix/$data/$kind.data" ] || [ -d "$prefix/$data/$kind" ] ||
        fail "no $kind.data or $kind/ in $data/"
done
# The manual page is made from the program's --help, compressed in the package.
manual=$(compgen -G "$prefix/share/man/man6/lilyhop.6*" | head -n 1)
if [ -z "$manual" ]; then
    fail "no manual page in share/man/man6/"
else
    zcat -f "$manual" | grep -q -- 'replay' || fail "the manual page does not tell of --replay"
fi
for file in "$desktop" "$prefix/share/metainfo/$app_id.metainfo.xml" \
    "$prefix/share/icons/hicolor/scalable/apps/lilyhop.svg"; do
    [ -f "$file" ] || fail "no ${file#"$prefix/"}"
done
for size in 16 24 32 48 64 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/lilyhop.png" ] ||
        fail "no ${size}-pixel icon"
done
grep -qsx 'Exec=lilyhop' "$desktop" || fail "the desktop entry does not start lilyhop"

# desktop-file-validate ends with 0 on warnings and hints too: anything it says counts.
if ! remarks=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$remarks" ]; then
    echo "$remarks"
    fail "desktop-file-validate finds fault with the desktop entry"
fi
# The tree check also matches the metainfo's file name to its id and its launchable to the
# installed desktop entry; --strict fails on warnings and infos as well as errors.
appstreamcli validate-tree --no-net --strict --pedantic --explain "$prefix" ||
    fail "appstreamcli finds fault with the metainfo"

if [ "$failures" -ne 0 ]; then
    echo "$failures install check(s) failed in $prefix"
    exit 1
fi
echo "the install in $prefix is complete and its desktop entry and metainfo are valid"

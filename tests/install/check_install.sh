#!/usr/bin/env bash
# The files of an installed game where README's "Installing" puts them, and its desktop
# entry and AppStream metainfo valid as installed. The installed_game test and the
# packager's stage of ./test both check their install with it.
#
# Usage: check_install.sh PREFIX
set -uo pipefail

prefix=$1
app_id=io.github.lilyhop.lilyhop
desktop=$prefix/share/applications/$app_id.desktop
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -x "$prefix/bin/lilyhop" ] || fail "no program in bin/"
# The data ships packed or, with LILYHOP_LOOSE_DATA, as folders.
for data in image sound; do
    [ -f "$prefix/share/lilyhop/$data.data" ] || [ -d "$prefix/share/lilyhop/$data" ] ||
        fail "no $data.data or $data/ in share/lilyhop/"
done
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

#!/usr/bin/env bash
# scripts/deb-src-entries on apt configurations of the shapes a Debian 12 may have, a folder
# each here: SHAPE/apt/ the configuration, SHAPE/expected what must be printed (without it,
# the reader must fail and name the folder), SHAPE/expected-deb what --deb must print. Each
# deb-src output is then handed to apt itself, in the configuration it came from, as
# scripts/cross-libs installs it: apt must read it without a word and find a deb-src entry
# for every Debian 12 deb entry but the CD-ROM's.
#   tests/setup/deb_src_entries_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reader=$here/../../scripts/deb-src-entries
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/lists"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for shape_folder in "$here"/*/; do
    shape=$(basename "$shape_folder")
    apt_folder=$scratch/$shape
    cp -r "$shape_folder/apt" "$apt_folder"
    mkdir -p "$apt_folder/sources.list.d"
    entries=$scratch/$shape.sources

    if [ ! -f "$shape_folder/expected" ]; then
        if "$reader" "$apt_folder" >"$entries" 2>"$scratch/error"; then
            fail "$shape: entries printed for a configuration without Debian 12"
        elif ! grep -qF "$apt_folder" "$scratch/error"; then
            fail "$shape: the error does not name the folder: $(cat "$scratch/error")"
        fi
        continue
    fi
    if ! "$reader" --deb "$apt_folder" >"$scratch/$shape.deb"; then
        fail "$shape: the reader failed with --deb"
    elif ! diff -u "$shape_folder/expected-deb" "$scratch/$shape.deb"; then
        fail "$shape: not the expected deb entries"
    fi
    if ! "$reader" "$apt_folder" >"$entries"; then
        fail "$shape: the reader failed"
        continue
    fi
    if ! diff -u "$shape_folder/expected" "$entries"; then
        fail "$shape: not the expected entries"
    fi
    mv "$entries" "$apt_folder/sources.list.d/lilyhop-deb-src.sources"

    # shellcheck disable=SC2016 # the placeholders are apt's
    if ! apt-get indextargets --no-release-info -o Dir::Etc="$apt_folder" \
        -o Dir::State::Lists="$scratch/lists" \
        --format '$(TARGET_OF)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)' \
        >"$scratch/targets" 2>"$scratch/apt-said" || [ -s "$scratch/apt-said" ]; then
        fail "$shape: apt does not take the entries: $(cat "$scratch/apt-said")"
        continue
    fi
    without_sources=$(awk -F'|' '
        $1 == "deb" && $2 !~ /^cdrom:/ && $3 ~ /^bookworm(-|$)/ { binary[$2 " " $3 " " $4] = 1 }
        $1 == "deb-src" { sources[$2 " " $3 " " $4] = 1 }
        END { for (archive in binary) if (!(archive in sources)) print archive }
    ' "$scratch/targets")
    if [ -n "$without_sources" ]; then
        fail "$shape: apt finds no deb-src entry for: $without_sources"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "deb-src entries: every shape as expected, and taken by apt"

#!/usr/bin/env bash
# Packs two corpora at every level with lilyarc, verifies each archive, extracts it and
# compares every file with its original; the fast level must pack the text larger than the
# default level.
#
# - text: the license texts of /usr/share/common-licenses and /usr/bin/bash;
# - media: the game's PNG and MP3 files from its build folder (its archives or its loose
#   folders) when they are there, else stand-ins (the 512 x 512 PNG icons of
#   /usr/share/icons/Adwaita when installed, and /usr/bin/bash compressed with gzip in place
#   of MP3 sound, which packs no further either); and /usr/bin/bash.
#
# usage: corpus_roundtrip.sh LILYARC GAME_FOLDER KEY (the key of the game's archives)
set -euo pipefail
lilyarc=$1
game=$2
key=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Links every file given into a folder, each under its own name.
link_into() {
    local folder=$1
    shift
    mkdir -p "$folder"
    for file in "$@"; do
        ln -s "$file" "$folder/$(basename "$file")"
    done
}

link_into "$work/text" /usr/share/common-licenses/* /usr/bin/bash

# The game's data: its archives (extracted), or its loose folders.
mkdir -p "$work/media"
found=0
for folder in image sound; do
    if [ -f "$game/$folder.data" ]; then
        "$lilyarc" extract "$game/$folder.data" "$work/media/$folder" --key "$key"
        found=1
    elif [ -d "$game/$folder" ]; then
        ln -s "$game/$folder" "$work/media/$folder"
        found=1
    fi
done
if [ $found = 1 ]; then
    echo "media: the game's data from $game"
else
    mkdir -p "$work/media/image" "$work/media/sound"
    for icon in /usr/share/icons/Adwaita/512x512/*/*.png; do
        [ -e "$icon" ] || continue
        # Two folders may hold icons of one name.
        ln -s "$icon" "$work/media/image/$(basename "$(dirname "$icon")")-$(basename "$icon")"
    done
    gzip -9 -c /usr/bin/bash >"$work/media/sound/stand-in.mp3"
    echo "media: stand-ins, $(ls "$work/media/image" | wc -l) PNG icons and a gzip file"
fi
link_into "$work/media" /usr/bin/bash

for corpus in text media; do
    for level in fast default best; do
        archive="$work/$corpus-$level.data"
        start=$(date +%s%N)
        "$lilyarc" pack "$work/$corpus" "$archive" --level "$level" --key "$key"
        end=$(date +%s%N)
        "$lilyarc" verify "$archive" --key "$key" >/dev/null
        "$lilyarc" extract "$archive" "$work/out-$corpus-$level" --key "$key"
        diff -r "$work/$corpus" "$work/out-$corpus-$level"
        echo "$corpus, $level: $(du -L -b -s "$work/$corpus" | cut -f1) bytes packed to" \
            "$(stat -c %s "$archive") in $(((end - start) / 1000000)) ms"
    done
done

# The level reaches the packer: the fast level's first good match leaves the text larger
# than the default level's cheapest parse.
fast_size=$(stat -c %s "$work/text-fast.data")
default_size=$(stat -c %s "$work/text-default.data")
if [ "$fast_size" -le "$default_size" ]; then
    echo "FAIL: the fast level packs the text into $fast_size bytes, the default level into" \
        "$default_size: --level does not reach the packer"
    exit 1
fi

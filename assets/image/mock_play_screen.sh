#!/usr/bin/env bash
# Draws a play frame from the built pictures the way the game draws it, for looking at the
# art together: the river's two copies at the scroll offset, the banks, the masu, the lily
# pads, the kaeru, the marker, the overlay and the three numbers in black.
#
# Usage: mock_play_screen.sh BUILT_IMAGE_FOLDER OUTPUT.png [RIVER_OFFSET]
# RIVER_OFFSET is trunc((riverPhase + scrollFraction) x 64), 0 to 383 (default 147).
set -euo pipefail
output=$(realpath "$2")
# The renderer reads pictures only from the SVG's own folder.
images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT
cp "$1"/*.png "$images"
offset=${3:-147}
# The rows of the board move with the fraction of a row in the offset.
shift_y=$((offset % 64 - 64))

cell_y() { echo $(($1 * 64 + shift_y)); }
# tile FILE INDEX X Y: tile INDEX of a strip of 64 x 64 tiles, four across.
tile() {
    local tx=$(($2 % 4 * 64)) ty=$(($2 / 4 * 64))
    echo "<svg x=\"$3\" y=\"$4\" width=\"64\" height=\"64\" viewBox=\"$tx $ty 64 64\">"
    echo "<image href=\"$1\"/></svg>"
}
pad() { echo "<image href=\"hasu.png\" x=\"$(($1 * 64))\" y=\"$(cell_y "$2")\" width=\"64\" height=\"64\"/>"; }

{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480">'
    echo '<rect width="640" height="480" fill="#000"/>'
    echo "<image href=\"river.png\" y=\"$((offset - 384))\" width=\"640\" height=\"480\"/>"
    echo "<image href=\"river.png\" y=\"$offset\" width=\"640\" height=\"480\"/>"
    echo "<image href=\"grass.png\" width=\"640\" height=\"480\"/>"
    tile masu.png 3 256 "$(cell_y 4)"
    for cell in "2 1" "3 1" "5 1" "1 2" "4 2" "7 2" "2 3" "3 3" "6 3" "8 3" "1 4" "5 4" "7 5" "2 5" "3 6" "6 6" "8 6" "4 7"; do
        pad $cell
    done
    tile kaeru.png 3 192 "$(cell_y 3)"
    echo "<image href=\"choose.png\" x=\"192\" y=\"$(cell_y 3)\" width=\"64\" height=\"64\"/>"
    tile kaeru.png 7 440 "$(cell_y 5)"
    tile kaeru.png 1 0 64 # the start pose, on the left bank
    echo "<image href=\"ui.png\" width=\"640\" height=\"480\"/>"
    echo '<g font-family="IPAGothic" font-size="32" fill="#000">'
    echo '<text x="100" y="460">42</text><text x="372" y="428">8000</text><text x="372" y="460">26000</text>'
    echo '</g></svg>'
} >"$images/play.svg"
rsvg-convert --format=png --output="$output" "$images/play.svg"

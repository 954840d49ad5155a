#!/usr/bin/env bash
# The Windows program's window under Wine: its title, the game ended by closing the window,
# and a start that fails: the error notice as Windows' message box, dismissed with Return,
# after which the game ends with exit code 255 (-1); and lilyhop.exe alone, without its data,
# which tells so in a message box and ends with exit code 1. Pictures of the title and of the
# message boxes are kept in SHOTS-FOLDER.
#
# Usage: game_window_test.sh GAME WINDOW-SHOT CLOSE-WINDOW SHOTS-FOLDER
set -uo pipefail

[ -e "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
window_shot=$(realpath "$2")
close_window=$(realpath "$3")
shots=$4
present_counter=none
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=wine_game_helpers.sh
source "$(dirname "$0")/wine_game_helpers.sh"

rm -rf "$shots"
mkdir -p "$shots"
folder=$scratch/game
cp -r "$(dirname "$game")" "$folder"

echo "-- the window, and closing it"
if start_game "$folder" SDL_AUDIODRIVER=dummy; then
    name=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
    [ "$name" = "Lilyhop" ] || fail "the window is called '$name', not Lilyhop"
    sleep 1
    "$window_shot" "$window" "$shots/title.png" >/dev/null
    "$close_window" "$window"
    wait_for_exit
    [ "$code" = "0" ] || fail "closing the window ended the game with exit code $code, not 0"
fi

# notice CAPTION PICTURE EXIT-CODE WHAT: the game started just before (pid) shows a message
# box called CAPTION; it is pictured in the screen's corner, dismissed with Return, and the
# game must then end with EXIT-CODE.
notice() {
    local caption=$1 picture=$2 want=$3 what=$4 box=
    for _ in $(seq 300); do
        box=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1)
        [ -n "$box" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$box" ]; then
        fail "$what: no message box called $caption was shown"
        kill -9 "$pid" 2>/dev/null
        return
    fi
    # The box is smaller than a game window: moved to the screen's corner, it is taken with
    # the screen's 640 x 480 corner around it.
    xdotool windowmove --sync "$box" 0 0
    sleep 0.5
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \([0-9a-fx]*\).*/\1/p')
    "$window_shot" "$root" "$shots/$picture" >/dev/null || fail "$what: no picture of the message box"
    still_running "the message box was dismissed" || true
    xdotool windowfocus --sync "$box"
    xdotool key --window "$box" Return
    wait_for_exit
    [ "$code" = "$want" ] || fail "$what: the game ended with exit code $code, not $want"
}

echo "-- a start that fails: the error notice"
# No display driver of this name: the kit does not start.
(cd "$folder" && exec env SDL_VIDEODRIVER=none-such wine "$game") &
pid=$!
notice unknown error_notice.png 255 "after the error notice"

echo "-- the game's data not found: its notice"
# lilyhop.exe alone, as a double-click inside the zip in Explorer gives it.
mkdir "$scratch/alone"
cp "$game" "$scratch/alone/"
(cd "$scratch/alone" && exec wine "$scratch/alone/$(basename "$game")") 2>/dev/null &
pid=$!
notice Lilyhop data_not_found.png 1 "without its data"

finish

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

echo "-- a start that fails: the error notice"
# No display driver of this name: the kit does not start.
(cd "$folder" && exec env SDL_VIDEODRIVER=none-such wine "$game") &
pid=$!
notice=
for _ in $(seq 300); do
    notice=$(xdotool search --onlyvisible --name '^unknown$' 2>/dev/null | head -n 1)
    [ -n "$notice" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$notice" ]; then
    fail "no message box called unknown was shown"
    kill -9 "$pid" 2>/dev/null
else
    # The box is smaller than a game window: moved to the screen's corner, it is taken
    # with the screen's 640 x 480 corner around it.
    xdotool windowmove --sync "$notice" 0 0
    sleep 0.5
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \([0-9a-fx]*\).*/\1/p')
    "$window_shot" "$root" "$shots/error_notice.png" >/dev/null ||
        fail "no picture of the message box"
    still_running "the message box was dismissed" || true
    xdotool windowfocus --sync "$notice"
    xdotool key --window "$notice" Return
    wait_for_exit
    [ "$code" = "255" ] || fail "after the error notice the game ended with exit code $code, not 255"
fi

echo "-- the game's data not found: its notice"
# lilyhop.exe alone, as a double-click inside the zip in Explorer gives it.
mkdir "$scratch/alone"
cp "$game" "$scratch/alone/"
(cd "$scratch/alone" && exec wine "$scratch/alone/$(basename "$game")") 2>/dev/null &
pid=$!
notice=
for _ in $(seq 300); do
    notice=$(xdotool search --onlyvisible --name '^Lilyhop$' 2>/dev/null | head -n 1)
    [ -n "$notice" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$notice" ]; then
    fail "without its data no message box called Lilyhop was shown"
    kill -9 "$pid" 2>/dev/null
else
    xdotool windowmove --sync "$notice" 0 0
    sleep 0.5
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \([0-9a-fx]*\).*/\1/p')
    "$window_shot" "$root" "$shots/data_not_found.png" >/dev/null ||
        fail "no picture of the data-not-found message box"
    still_running "the data-not-found message box was dismissed" || true
    xdotool windowfocus --sync "$notice"
    xdotool key --window "$notice" Return
    wait_for_exit
    [ "$code" = "1" ] || fail "without its data the game ended with exit code $code, not 1"
fi

finish

#!/usr/bin/env bash
# Fullscreen in the real game, in an X server of 1280 x 720 (ctest runs it under xvfb-run)
# with a window manager: F11 and Alt+Return switch the window to the whole screen and back,
# the 640 x 480 picture is scaled to the screen's height (960 x 720) and centred between
# black bars, the window comes back with its size and place, neither key reaches the game
# (the title screen stays as it is), and the choice, with M's mute, is kept in the settings
# file for the next start. Pictures of the screen are kept in SHOTS-FOLDER.
#
# Usage: fullscreen_test.sh GAME PRESENT-COUNTER WINDOW-SHOT SHOTS-FOLDER
set -uo pipefail

[ -x "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
# shellcheck disable=SC2034 # the helpers preload it
present_counter=$(realpath "$2")
window_shot=$(realpath "$3")
shots=$4
game_folder=$(dirname "$game")
scratch=$(mktemp -d)
config=$scratch/config
settings=$config/lilyhop/settings
# shellcheck source=game_helpers.sh
source "$(dirname "$0")/game_helpers.sh"
rm -rf "$shots"
mkdir -p "$shots"

# SDL asks the window manager for the whole screen; without one the X window keeps its size
# and place while SDL takes it for fullscreen. evilwm does what a desktop's window manager
# does, without frames (-bw 0), so that the window's place is the client's own.
evilwm -bw 0 -fn fixed >"$scratch/wm.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; rm -rf "$scratch"' EXIT
sleep 0.5
kill -0 "$wm" 2>/dev/null || { echo "FAIL: evilwm did not start: $(cat "$scratch/wm.log")"; exit 1; }

root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
windowed=640x480+320+120 # centred on the screen
fullscreen=1280x720+0+0

# geometry: the game's window as WIDTHxHEIGHT+X+Y on the screen.
geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}

# becomes GEOMETRY WHAT: waits up to 5 seconds for the window to take GEOMETRY.
becomes() {
    for _ in $(seq 50); do
        [ "$(geometry)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "after $2 the window is $(geometry), not $1"
    return 1
}

# shows_title WHAT: waits up to 5 seconds for the window to show the title as it was first
# seen; a Return that reached the game would have left it.
shows_title() {
    for _ in $(seq 25); do
        [ "$("$window_shot" "$window" "$scratch/now.png")" = "$title" ] && return 0
        sleep 0.2
    done
    cp "$scratch/now.png" "$shots/not-the-title.png"
    fail "after $1 the window does not show the title"
}

# fills_screen NAME: the screen, kept as NAME.png, shows the picture at 960 x 720 from x 160,
# with black bars on the left and right: the outermost columns of the picture and of each
# bar, at the top, the middle and the bottom.
fills_screen() {
    local y x expected colour
    for y in 2 360 717; do
        for x in 0 159 160 1119 1120 1279; do
            case $x in
            160 | 1119) expected=picture ;;
            *) expected=black ;;
            esac
            colour=$("$window_shot" "$root" "$shots/$1.png" "$x" "$y" | tail -n 1)
            if [ "$expected" = black ] && [ "$colour" != 000000 ]; then
                fail "$1: ($x, $y) is $colour, not black"
            elif [ "$expected" = picture ] && [ "$colour" = 000000 ]; then
                fail "$1: ($x, $y) is black, not the picture"
            fi
        done
    done
}

echo "-- F11 and Alt+Return, from the window to the whole screen and back"
if start_game "$game_folder" XDG_CONFIG_HOME="$config" SDL_AUDIODRIVER=dummy; then
    becomes "$windowed" "the start"
    sleep 0.5
    title=$("$window_shot" "$window" "$shots/title.png")
    hold_key F11
    becomes "$fullscreen" "F11" && sleep 0.5 && fills_screen fullscreen-f11
    hold_key alt+Return
    becomes "$windowed" "Alt+Return" && shows_title "F11 and Alt+Return"
    hold_key alt+Return
    becomes "$fullscreen" "Alt+Return" && sleep 0.5 && fills_screen fullscreen-alt-return
    hold_key m
    if still_running "Escape was pressed in the whole screen"; then
        hold_key Escape
        wait_for_exit
        [ "$code" = "0" ] || fail "Escape ended the game with exit code $code, not 0"
    fi
    [ "$(cat "$settings")" = "$(printf 'fullscreen=1\nmute=1')" ] ||
        fail "the settings file holds '$(cat "$settings")', not fullscreen=1 and mute=1"
fi

echo "-- started again: the whole screen, then back to the window"
if start_game "$game_folder" XDG_CONFIG_HOME="$config" SDL_AUDIODRIVER=dummy; then
    becomes "$fullscreen" "a start with fullscreen=1" && sleep 0.5 && fills_screen fullscreen-start
    hold_key F11
    becomes "$windowed" "F11" && shows_title "the start in the whole screen and F11"
    hold_key m
    if still_running "Escape was pressed in the window"; then
        hold_key Escape
        wait_for_exit
        [ "$code" = "0" ] || fail "Escape ended the game with exit code $code, not 0"
    fi
    [ "$(cat "$settings")" = "$(printf 'fullscreen=0\nmute=0')" ] ||
        fail "the settings file holds '$(cat "$settings")', not fullscreen=0 and mute=0"
fi

finish

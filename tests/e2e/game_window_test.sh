#!/usr/bin/env bash
# End-to-end checks of the real game in an X server (ctest runs it under xvfb-run):
# the window's title and size, Escape and closing the window both end the game with exit
# code 0, and frames are paced near the display's rate.
#
# Usage: game_window_test.sh GAME CLOSE-WINDOW PRESENT-COUNTER
set -uo pipefail

[ -x "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
close_window=$(realpath "$2")
present_counter=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts the game from its own folder, as ./run does, and waits for its window.
start_game() {
    (cd "$(dirname "$game")" &&
        LD_PRELOAD="$present_counter" LILYHOP_PRESENT_LOG="$scratch/presents" \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" exec "$game") &
    pid=$!
    # This xdotool cannot read a UTF-8 window name, so the window is found by its class and
    # its title read back with xwininfo.
    window=$(timeout 30 xdotool search --sync --classname '^lilyhop$' | head -n 1)
    if [ -z "$window" ]; then
        fail "the game opened no window"
        kill -9 "$pid" 2>/dev/null
        return 1
    fi
    xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 320 240
}

# The game must still run when it is asked to end, or the exit code says nothing about how
# it ended.
still_running() {
    if kill -0 "$pid" 2>/dev/null; then
        return 0
    fi
    fail "the game ended by itself before $1"
    return 1
}

# Waits up to 15 seconds for the game to end and sets code to its exit code ("hung" if it
# did not end).
wait_for_exit() {
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        code=hung
        return
    fi
    wait "$pid"
    code=$?
}

echo "-- the window, pacing and Escape"
if start_game; then
    title=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
    [ "$title" = "Lilyhop" ] || fail "the window is titled '$title', not 'Lilyhop'"
    size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = "640x480" ] || fail "window is $size, not 640x480"
    sleep 3
    if still_running "Escape was pressed"; then
        # Held for a few frames: the game reads the keyboard once a frame, and a press and
        # release that both fall between two reads are not seen.
        xdotool keydown Escape
        sleep 0.2
        xdotool keyup Escape
        wait_for_exit
        [ "$code" = "0" ] || fail "Escape ended the game with exit code $code, not 0"
    fi
    if read -r frames span_ms <"$scratch/presents"; then
        echo "presented $frames frames in $span_ms ms"
        if [ "$span_ms" -le 0 ] || [ $((frames * 1000 / span_ms)) -gt 90 ] ||
            [ $((frames * 1000 / span_ms)) -lt 20 ]; then
            fail "frames are not paced near the display rate: $frames frames in $span_ms ms"
        fi
    else
        fail "the game presented no frames"
    fi
fi

echo "-- closing the window"
if start_game; then
    sleep 1
    if still_running "its window was closed"; then
        "$close_window" "$window"
        wait_for_exit
        [ "$code" = "0" ] || fail "closing the window ended the game with exit code $code, not 0"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all end-to-end checks passed"

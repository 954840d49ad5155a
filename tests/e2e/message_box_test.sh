#!/usr/bin/env bash
# A message box waiting for its OK must not keep the game from ending: a termination signal,
# as `timeout` or the end of a session sends it, ends the game within seconds, with the exit
# code it would have had without the box, and leaves no box behind. SDL draws its box with
# the X server's own fonts, of which Xvfb has built in none that it takes: ctest runs this
# under xvfb-run with a font path that holds one.
#
# Usage: message_box_test.sh GAME PRESENT-COUNTER
set -uo pipefail

[ -x "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
# shellcheck disable=SC2034 # the helpers preload it
present_counter=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=game_helpers.sh
source "$(dirname "$0")/game_helpers.sh"

# The X windows called CAPTION, each as the number xdotool gives a window: this xdotool
# cannot read the UTF-8 names SDL gives its windows, xwininfo can.
windows_called() {
    xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p" |
        while read -r id; do echo $((id)); done
}

# box_shown CAPTION SECONDS: waits for a message box called CAPTION (a window of that name
# other than the game's own, $window, if any) and sets box; fails when none shows in time.
box_shown() {
    box=
    for _ in $(seq $(($2 * 10))); do
        box=$(windows_called "$1" | grep -vx "${window:-none}" | head -n 1)
        [ -n "$box" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "no message box called $1 was shown"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
}

# ends_on CAPTION SIGNAL CODE WHAT: the signal, sent to the game alone while its box waits,
# ends it within 5 seconds with exit code CODE, and no window called CAPTION is left.
ends_on() {
    local caption=$1
    shift
    sleep 0.5 # the box waits for its OK
    kill -"$1" "$pid"
    local sent_ms
    sent_ms=$(now_ms)
    wait_for_exit
    echo "$3: ended with exit code $code $((ended_ms - sent_ms)) ms after SIG$1"
    [ "$code" = "$2" ] || fail "$3: SIG$1 gave exit code $code, not $2"
    [ $((ended_ms - sent_ms)) -le 5000 ] || fail "$3: the game took more than 5 s to end on SIG$1"
    sleep 0.5
    [ -z "$(windows_called "$caption")" ] ||
        fail "$3: a window called $caption was left after the game ended"
}

folder=$scratch/game
cp -r "$(dirname "$game")" "$folder"

echo "-- the best score that cannot be saved: SIGTERM ends the game as it would without the box"
# A stored best that any score beats, and in the place of the file that the new best is
# first written to (named after the game's process) a folder, so that the save fails.
rm -f "$folder/result.txt" "$folder/last.replay" "$folder/best.replay"
printf '%s' -1 >"$folder/result.txt"
if start_game "$folder" SDL_AUDIODRIVER=dummy; then
    mkdir "$folder/result.txt.$pid.new"
    # The kaeru steered, the masu is left to the river, which carries it to the bottom
    # within seconds.
    hold_key Return
    hold_key c
    if box_shown Lilyhop 90; then
        ends_on Lilyhop TERM 0 "the best score's box"
        [ "$(cat "$folder/result.txt")" = "-1" ] || fail "result.txt changed: $(cat "$folder/result.txt")"
        grep -q "^expect play.score [0-9]" "$folder/last.replay" 2>/dev/null ||
            fail "the game that ended under the box is not in last.replay"
    fi
fi

echo "-- the error notice, shown before SDL's own signal handlers: the signal ends the game"
for signal in TERM INT HUP; do
    # No display driver of this name: the kit does not start.
    window=
    (cd "$folder" && exec env SDL_VIDEODRIVER=none-such "$game") 2>/dev/null &
    pid=$!
    if box_shown unknown 30; then
        code_of_signal=$((128 + $(kill -l "$signal")))
        ends_on unknown "$signal" "$code_of_signal" "the error notice"
    fi
done

finish

#!/usr/bin/env bash
# End-to-end checks of the real game in an X server (ctest runs it under xvfb-run): the
# window's title and size, Escape and closing the window both end the game with exit code 0,
# also while the title's confirm sound holds the game up, frames are paced at the
# display's rate, and without a display the game says so and ends at once with the error
# notice; without its data it says how to mend that and ends. The command line: --help and
# --version answer and end, any other argument is refused.
#
# Usage: game_window_test.sh GAME CLOSE-WINDOW PRESENT-COUNTER VERSION
set -uo pipefail

[ -x "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
close_window=$(realpath "$2")
# shellcheck disable=SC2034 # the helpers preload it
present_counter=$(realpath "$3")
version=$4
game_folder=$(dirname "$game")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=game_helpers.sh
source "$(dirname "$0")/game_helpers.sh"

echo "-- the window, pacing and Escape"
if start_game "$game_folder"; then
    title=$(xwininfo -id "$window" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
    [ "$title" = "Lilyhop" ] || fail "the window is titled '$title', not 'Lilyhop'"
    size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = "640x480" ] || fail "window is $size, not 640x480"
    sleep 3
    if still_running "Escape was pressed"; then
        hold_key Escape
        wait_for_exit
        [ "$code" = "0" ] || fail "Escape ended the game with exit code $code, not 0"
    fi
    if read -r frames span_ms _ <"$scratch/presents"; then
        echo "presented $frames frames in $span_ms ms"
        # Xvfb reports no refresh rate, so the kit paces to 60 frames a second: not
        # faster (an unpaced renderer) and not slower (a frame lost at every refresh).
        if [ "$span_ms" -le 0 ] || [ $((frames * 1000 / span_ms)) -gt 65 ] ||
            [ $((frames * 1000 / span_ms)) -lt 55 ]; then
            fail "frames are not paced at 60 a second: $frames frames in $span_ms ms"
        fi
    else
        fail "the game presented no frames"
    fi
fi

echo "-- closing the window"
if start_game "$game_folder"; then
    if still_running "its window was closed"; then
        "$close_window" "$window"
        wait_for_exit
        [ "$code" = "0" ] || fail "closing the window ended the game with exit code $code, not 0"
    fi
fi

# The title's confirm sound is played to its end before the game goes on; closing the
# window meanwhile must end the game at once. A folder whose only asset is a ten-second
# confirm sound (MP3 frames of silence), played on SDL's dummy sound device, which plays
# in real time; an empty title picture makes the game take the folder for its data. The two timed runs leave out the leak sanitizer's scan at exit, which takes
# longer than the game's own ending; the other runs keep it.
echo "-- closing the window while the title's confirm sound plays"
long_sound=$scratch/long_sound
mkdir -p "$long_sound/sound" "$long_sound/image"
: >"$long_sound/image/title.png"
for _ in $(seq 383); do
    printf '\xff\xfb\x90\xc4'
    head -c 413 /dev/zero
done >"$long_sound/sound/kaeru.mp3"
if ASAN_OPTIONS=detect_leaks=0 start_game "$long_sound" SDL_AUDIODRIVER=dummy; then
    hold_key Return
    sleep 1.5
    if still_running "its window was closed during the confirm sound"; then
        closed_ms=$(now_ms)
        "$close_window" "$window"
        wait_for_exit
        [ "$code" = "0" ] || fail "closing during the confirm sound gave exit code $code, not 0"
        took=$((ended_ms - closed_ms))
        echo "ended $took ms after the close"
        [ "$took" -le 1000 ] || fail "the game took $took ms to end after the close"
        # The frames stopped while the sound played, so the close came during the wait.
        if read -r _ _ longest_gap_ms <"$scratch/presents"; then
            [ "$longest_gap_ms" -ge 1000 ] ||
                fail "no frame was held up by the confirm sound (longest gap $longest_gap_ms ms)"
        else
            fail "the game presented no frames"
        fi
    fi
fi

echo "-- no display"
started_ms=$(now_ms)
# Without XDG_RUNTIME_DIR too, as in a bare session, where the Wayland library would complain
# of it before anything else was said.
(cd "$game_folder" &&
    exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
        ASAN_OPTIONS=detect_leaks=0 timeout 30 "$game") >"$scratch/out" 2>"$scratch/err"
code=$?
took=$(($(now_ms) - started_ms))
echo "ended with exit code $code after $took ms"
[ "$code" = "255" ] || fail "without a display the game ended with exit code $code, not 255"
[ "$took" -le 1000 ] || fail "without a display the game took $took ms to end"
told="$(basename "$game"): no display found (DISPLAY and WAYLAND_DISPLAY are not set); the game \
needs a desktop session to open its window
$(basename "$game"): the media kit did not start
unknown: エラーが起こりました。終了します"
[ "$(cat "$scratch/err")" = "$told" ] ||
    fail "without a display standard error said '$(cat "$scratch/err")', not '$told'"

echo "-- the game's data not found"
# The program alone in an empty folder, as a double-click in the zip gives it. Without a
# display, so that the notice's message box falls back to standard error as well (the X
# server here has no font for SDL's message box); the Windows test sees the box itself.
mkdir "$scratch/alone"
cp "$game" "$scratch/alone/"
(cd "$scratch/alone" &&
    exec env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 timeout 30 \
        ./"$(basename "$game")") >"$scratch/out" 2>"$scratch/err"
code=$?
[ "$code" = "1" ] || fail "without its data the game ended with exit code $code, not 1"
grep -q "^lilyhop: The game's data is not found: .*Unpack the whole lilyhop folder" \
    "$scratch/err" || fail "without its data no notice on standard error: $(cat "$scratch/err")"

echo "-- the command line"
# answers ARGUMENTS CODE OUT ERR: the game, given ARGUMENTS (one word), ends at once with exit
# code CODE, its standard output beginning with OUT and its standard error being ERR.
answers() {
    (cd "$game_folder" && exec timeout 30 "$game" "$1") >"$scratch/out" 2>"$scratch/err"
    local got=$?
    [ "$got" = "$2" ] || fail "lilyhop $1 ended with exit code $got, not $2"
    [ "$(head -c ${#3} "$scratch/out")" = "$3" ] ||
        fail "lilyhop $1 printed '$(cat "$scratch/out")', not '$3...'"
    [ "$(cat "$scratch/err")" = "$4" ] ||
        fail "lilyhop $1 wrote '$(cat "$scratch/err")' on standard error, not '$4'"
}
usage="Usage: lilyhop [--help | --version | [--replay FILE] [--board URL] [--name NAME]]"
answers --help 0 "$usage" ""
answers --version 0 "Lilyhop $version" ""
[ "$(cat "$scratch/out")" = "Lilyhop $version" ] || fail "--version printed more than the version"
answers --fullscreen 2 "" "lilyhop: unknown argument '--fullscreen'
$usage"
[ -s "$scratch/out" ] && fail "a refused argument printed on standard output"

finish

#!/usr/bin/env bash
# The real game on a local online board, played with real key presses in an X server (ctest
# runs it under xvfb-run): a board that never answers leaves the title's frames paced; a game
# played for the board reaches it with the score its result screen showed; a game whose board
# went away says "not sent" and keeps its replay in unsent/, which goes with the next game
# that reaches the board; a board whose clock says the game was played faster than time
# refuses it, and the replay is not kept; a board that stops answering leaves the game timed
# out, its replay kept. The first game's replay agrees with the runner. A picture of the result screen's line in each outcome is kept in SHOTS-FOLDER.
#
# Usage: board_game_test.sh GAME PRESENT-COUNTER WINDOW-SHOT BOARD SHOTS-FOLDER [RUNNER]
# (a RUNNER checks the first game's replay as the board did)
# (LILYHOP_GAME_HELPERS names other helpers, as the Windows build's run under Wine brings)
set -uo pipefail

[ -x "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
present_counter=$2
[ "$present_counter" = none ] || present_counter=$(realpath "$present_counter")
window_shot=$(realpath "$3")
board=$(realpath "$4")
shots=$5
runner=${6:-none}
[ "$runner" = none ] || runner=$(realpath "$runner")
scratch=$(mktemp -d)
board_pid=
silent_pid=
cleanup() {
    [ -z "$board_pid" ] || kill "$board_pid" 2>/dev/null
    [ -z "$silent_pid" ] || kill "$silent_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
# shellcheck source=game_helpers.sh
source "${LILYHOP_GAME_HELPERS:-$(dirname "$0")/game_helpers.sh}"

rm -rf "$shots"
mkdir -p "$shots"
folder=$scratch/game
cp -r "$(dirname "$game")" "$folder"
rm -rf "$folder/unsent"
# The player's name from the settings file, where Linux keeps it; on Windows the board's
# entries go under the game's own name for a player without one.
mkdir -p "$scratch/config/lilyhop"
printf 'name=Kaeru\n' >"$scratch/config/lilyhop/settings"
player=${LILYHOP_BOARD_PLAYER:-Kaeru}

# start_board [OPTION...]: a board on 127.0.0.1 with its data in the scratch folder, on the
# port of the board before when there was one; sets port and board_pid.
start_board() {
    local listen=127.0.0.1:${port:-0}
    rm -f "$scratch/board.out"
    "$board" --data "$scratch/board" --make-key --listen "$listen" --sessions-per-minute 0 "$@" \
        >"$scratch/board.out" 2>>"$scratch/board.log" &
    board_pid=$!
    for _ in $(seq 100); do
        grep -q 'listening on' "$scratch/board.out" 2>/dev/null && break
        sleep 0.1
    done
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/board.out")
    [ -n "$port" ] || { fail "the board did not start: $(cat "$scratch/board.log")"; finish; }
}

stop_board() {
    kill "$board_pid"
    wait "$board_pid" 2>/dev/null
    board_pid=
}

# entries: the all-time board's entries, one "NAME SCORE" a line.
entries() {
    curl -s "http://127.0.0.1:$port/api/v1/boards/all" |
        python3 -c 'import json,sys; [print(e["name"], e["score"]) for e in json.load(sys.stdin)["entries"]]'
}

shot() {
    "$window_shot" "$window" "$shots/$1.png"
}

# result_line NAME [SECONDS]: waits for the result screen's added line to settle on an
# outcome (the picture stays the same for 2 seconds, SECONDS after the result showed, 1 by
# default, when the "sending" line has gone), and keeps it as NAME.png.
result_line() {
    local before after
    sleep "${2:-1}"
    before=$(shot "$1")
    for _ in $(seq 30); do
        sleep 2
        after=$(shot "$1")
        [ "$after" = "$before" ] && return 0
        before=$after
    done
    fail "the result screen's line did not settle ($1)"
}

# play_short_game: starts a game from the title and leaves the masu to the river, which
# carries it to the bottom within seconds; waits until the result screen shows.
play_short_game() {
    hold_key Return
    hold_key c
    local before
    before=$(shot playing)
    for _ in $(seq 90); do
        sleep 1
        # The result screen stands still; play never does.
        [ "$(shot playing)" = "$before" ] && return 0
        before=$(shot playing)
    done
    fail "the game did not end within 90 seconds"
}

# The score of the game in last.replay, as its check says.
last_score() {
    sed -n 's/^expect play.score //p' "$folder/last.replay"
}

back_to_title() {
    hold_key Up
    hold_key Return
    sleep 1.5 # a session is asked for at the title
}

if [ "$present_counter" = none ]; then
    echo "-- (no present counter: the title's pace beside a silent board is not measured)"
else
    echo "-- a board that accepts and never answers: the title's frames stay paced"
    python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(120)' >"$scratch/silent.port" &
    silent_pid=$!
    for _ in $(seq 50); do [ -s "$scratch/silent.port" ] && break; sleep 0.1; done
    # Named in the settings file here, and on the command line from the next game on.
    printf 'name=Kaeru\nboard=http://127.0.0.1:%s\n' "$(cat "$scratch/silent.port")" \
        >"$scratch/config/lilyhop/settings"
    start_game "$folder" XDG_CONFIG_HOME="$scratch/config" SDL_AUDIODRIVER=dummy || finish
    sleep 3
    hold_key Escape
    wait_for_exit
    [ "$code" = 0 ] || fail "the game waiting for a silent board ended with $code"
    if read -r frames _ longest_gap_ms <"$scratch/presents"; then
        [ "$frames" -ge 150 ] || fail "the title presented $frames frames in about 3 seconds"
        [ "$longest_gap_ms" -le 100 ] ||
            fail "the title's frames stopped for $longest_gap_ms ms while the board was silent"
    else
        fail "the present counter left no report"
    fi
    kill "$silent_pid"
    silent_pid=
    printf 'name=Kaeru\n' >"$scratch/config/lilyhop/settings"
fi

echo "-- a game played for the board"
start_board
game_arguments=(--board "http://127.0.0.1:$port/")
start_game "$folder" XDG_CONFIG_HOME="$scratch/config" SDL_AUDIODRIVER=dummy || finish
sleep 1.5
play_short_game
result_line board-sent
first_score=$(last_score)
grep -q '^session 1\.' "$folder/last.replay" || fail "the board's game names no session"
if [ "$runner" != none ] && ! "$runner" <"$folder/last.replay" >/dev/null; then
    fail "the runner does not agree with the board's game"
fi
if ! grep -qx "$player $first_score" <<<"$(entries)"; then
    fail "the board does not hold the game's score $first_score: $(entries)"
fi

echo "-- the board gone: not sent, kept in unsent/"
back_to_title
stop_board
play_short_game
result_line board-offline
second_score=$(last_score)
unsent=("$folder"/unsent/*.replay)
if [ ${#unsent[@]} -ne 1 ] || [ ! -e "${unsent[0]}" ]; then
    fail "unsent/ holds other than the one replay not sent: $(ls "$folder/unsent")"
fi

echo "-- the board back: the next game goes, and the one kept with it"
start_board
back_to_title
play_short_game
result_line board-sent-again
third_score=$(last_score)
sleep 2
for score in "$first_score" "$second_score" "$third_score"; do
    grep -qx "$player $score" <<<"$(entries)" || fail "the board does not hold the score $score: $(entries)"
done
[ "$(entries | wc -l)" -eq 3 ] || fail "the board holds other than the three games: $(entries)"
[ -z "$(ls -A "$folder/unsent")" ] || fail "unsent/ still holds $(ls "$folder/unsent")"

echo "-- a board whose clock stands still from now: the game was played faster than time, refused"
stop_board
date +%s000 >"$scratch/clock"
start_board --clock-file "$scratch/clock"
back_to_title
play_short_game
result_line board-refused
[ "$(entries | wc -l)" -eq 3 ] || fail "the refused game is on the board: $(entries)"
[ -z "$(ls -A "$folder/unsent")" ] || fail "the refused game is kept in unsent/"

echo "-- a board that stops answering after the session: timed out, kept"
back_to_title
kill -STOP "$board_pid"
play_short_game
result_line board-timed-out 30
kill -CONT "$board_pid"
unsent=("$folder"/unsent/*.replay)
if [ ${#unsent[@]} -ne 1 ] || [ ! -e "${unsent[0]}" ]; then
    fail "the game the board did not answer is not kept in unsent/"
fi

hold_key Escape
wait_for_exit
[ "$code" = 0 ] || fail "the game ended with $code"
finish

#!/usr/bin/env bash
# A whole game of the real program, played with real key presses in an X server (ctest runs
# it under xvfb-run) from a copy of the game's folder: the title, a game played until its
# 60 seconds run out, the result screen, the score shared twice, back to the title, the
# explanation and back, and Escape. It checks what a player can see and what the game leaves
# behind: the screens differ from each other and come back pixel for pixel, each address
# handed to the browser's opener is right byte for byte, and result.txt holds the new best
# score. A picture of each screen is kept in SHOTS-FOLDER.
#
# The game's last.replay must agree with the runner to its last frame and hold the score
# shared, best.replay must follow result.txt, and a replay that cannot be played or does
# not agree must be told, in the runner and in the game.
#
# Usage: whole_game_test.sh GAME PRESENT-COUNTER WINDOW-SHOT SHARE-SITE VERSION SHOTS-FOLDER
#                           [RUNNER]
# (a RUNNER of none, or none given, leaves the replays unchecked; the Windows build's run, with
# helpers of its own, has its last.replay checked by the Linux runner and leaves the game's
# own --replay to the Linux build)
set -uo pipefail

[ -x "$1" ] || { echo "FAIL: no game at $1"; exit 1; }
game=$(realpath "$1")
present_counter=$(realpath "$2")
window_shot=$(realpath "$3")
share_site=$4
version=$5
shots=$6
runner=${7:-none}
[ "$runner" = none ] || runner=$(realpath "$runner")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=game_helpers.sh
# The Windows build's run under Wine brings helpers of its own (tests/windows/).
source "${LILYHOP_GAME_HELPERS:-$(dirname "$0")/game_helpers.sh}"

rm -rf "$shots"
mkdir -p "$shots"
folder=$scratch/game
cp -r "$(dirname "$game")" "$folder"
# A stored best that any score beats: the game must replace it with its score.
rm -f "$folder/result.txt"
printf '%s' -1 >"$folder/result.txt"

# The browser's opener, as SDL finds it on the PATH: keeps each address it is handed, as
# one line of its arguments each ended by a NUL byte.
mkdir "$scratch/bin"
opened=$scratch/opened
cat >"$scratch/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\\0' "\$@" >>"$opened"
printf '\\n' >>"$opened"
STANDIN
chmod +x "$scratch/bin/xdg-open"

# Without the game's pictures every screen but the ones with text is black, and title and
# explanation cannot be told apart; the checks that screens differ then wait for the data.
has_pictures=false
if [ -e "$folder/image.data" ] || [ -d "$folder/image" ]; then
    has_pictures=true
fi

# shot NAME: a picture of the window as NAME.png in the shots folder; prints its digest.
shot() {
    "$window_shot" "$window" "$shots/$1.png"
}

# settled NAME: waits up to 10 seconds for the window to show the same picture twice, 0.3
# seconds apart, keeps it as NAME.png and sets digest to it.
settled() {
    local before after
    before=$(shot "$1")
    for _ in $(seq 33); do
        sleep 0.3
        after=$(shot "$1")
        if [ "$after" = "$before" ]; then
            digest=$after
            return 0
        fi
        before=$after
    done
    digest=$after
    fail "the $1 screen did not settle"
    return 1
}

# showing NAME DIGEST: waits up to 10 seconds for the window to show the picture DIGEST,
# keeps it as NAME.png; fails if it never does.
showing() {
    for _ in $(seq 50); do
        [ "$(shot "$1")" = "$2" ] && return 0
        sleep 0.2
    done
    fail "the $1 screen is not the one shown before"
    return 1
}

# leaving DIGEST WHAT: waits up to 10 seconds for the window to show something else than
# DIGEST. Without the game's pictures a change may not show (the playfield's numbers are
# black on black): it waits a moment instead.
leaving() {
    if ! $has_pictures; then
        sleep 0.5
        return 0
    fi
    for _ in $(seq 50); do
        [ "$("$window_shot" "$window" "$scratch/leaving.png")" != "$1" ] && return 0
        sleep 0.2
    done
    fail "the window still shows the same picture after $2"
    return 1
}

# kaeru_marked: whether the marker of the piece under control is on the kaeru, which stands
# on the left bank in row 2, drawn at (0, 64) whatever the river's scroll: the marker's
# bright yellow corner then covers the pixel (3, 74).
kaeru_marked() {
    local colour
    colour=$("$window_shot" "$window" "$scratch/marker.png" 3 74 | tail -n 1)
    [ $((16#${colour:0:2})) -gt 200 ] && [ $((16#${colour:2:2})) -gt 170 ] &&
        [ $((16#${colour:4:2})) -lt 130 ]
}

# differ NAME DIGEST NAME DIGEST: with the game's pictures, the two screens must differ.
differ() {
    if $has_pictures && [ "$2" = "$4" ]; then
        fail "the $1 and $3 screens look the same"
    fi
}

echo "-- start-up and the title"
start_game "$folder" PATH="$scratch/bin:$PATH" SDL_AUDIODRIVER=dummy || finish
settled title
title=$digest

# still_moving NAME: whether the window's picture changes within 1.5 seconds, as the river
# does in every play frame; keeps the last picture as NAME.png.
still_moving() {
    local first
    first=$(shot "$1")
    for _ in 1 2 3 4 5; do
        sleep 0.3
        [ "$(shot "$1")" != "$first" ] && return 0
    done
    return 1
}

# play_game: starts a game from the title and plays it for 58 seconds, the masu under
# control and kept near the top; fails when the game ended before then.
play_game() {
    hold_key Return
    started_ms=$(now_ms)
    leaving "$title" "the game was started"
    # The kaeru starts on the left bank, where a jump up or down always finds a landing
    # place.
    hold_key Up
    sleep 0.5
    hold_key Down
    sleep 0.5
    shot play >/dev/null
    # Control to the masu, back to the kaeru and to the masu again, one switch key each. On
    # a busy machine a press may fall between two frames: the switches are checked on the
    # marker of the piece under control, which would otherwise leave the masu adrift.
    if $has_pictures && ! kaeru_marked; then
        fail "the marker is not on the kaeru at the start of the game"
    fi
    hold_key z
    hold_key space
    hold_key c
    if $has_pictures; then
        for _ in 1 2 3; do
            kaeru_marked || break
            hold_key c
        done
        if kaeru_marked; then
            fail "the switch keys did not hand control to the masu"
        fi
    fi
    # The masu sweeps the river from bank to bank, always upwards where it can, so that it
    # finds the gaps between the lily pads before the river carries it off the bottom.
    local sweep
    while [ $(($(now_ms) - started_ms)) -lt 50000 ]; do
        for sweep in Left Right; do
            xdotool keydown Up "$sweep"
            sleep 3.5
            xdotool keyup Up "$sweep"
        done
    done
    while [ "$(now_ms)" -lt $((started_ms + 58000)) ]; do
        sleep 0.2
    done
    # Without the game's pictures the playfield is black and its motion cannot be seen.
    ! $has_pictures || still_moving play-later
}

echo "-- a game, played until its time runs out"
# Steered blind, the masu can still be trapped in a pocket of lily pads and carried to the
# bottom, which ends a game early in about one in twelve at 60 frames a second: such a game
# is played again from the title, up to four games in all.
for game_number in 1 2 3 4; do
    play_game && break
    if [ "$game_number" = 4 ]; then
        fail "the game ended before its time was up"
        break
    fi
    echo "the masu was lost in game $game_number; another game"
    settled result-early
    # Back to the title: the cursor to its first entry, then confirm.
    hold_key Up
    hold_key Return
    showing title-after-a-lost-game "$title"
done
# The game ends 60 seconds after it started, and the result screen stays still.
while [ "$(now_ms)" -lt $((started_ms + 61000)) ]; do
    sleep 0.5
done
settled result
result=$digest
differ title "$title" result "$result"

echo "-- sharing the score twice"
hold_key Down
settled result-share
result_share=$digest
differ result "$result" "result with the share entry" "$result_share"
for count in 1 2; do
    hold_key Return
    for _ in $(seq 50); do
        [ "$(tr -cd '\n' 2>/dev/null <"$opened" | wc -c)" -ge "$count" ] && break
        sleep 0.2
    done
done
showing result-shared "$result_share"

echo "-- back to the title"
hold_key Up
showing result-again "$result"
hold_key Return
showing title-again "$title"

echo "-- the explanation and back"
hold_key Down
settled title-explanation-entry
title_explanation_entry=$digest
hold_key Return
leaving "$title_explanation_entry" "the explanation was chosen"
settled explanation
differ title "$title" explanation "$digest"
differ "result" "$result" explanation "$digest"
hold_key z
showing title-after-explanation "$title"

echo "-- Escape"
if still_running "Escape was pressed"; then
    hold_key Escape
    wait_for_exit
    [ "$code" = "0" ] || fail "Escape ended the game with exit code $code, not 0"
fi

echo "-- what the game handed on and left behind"
# After the score, the post's text percent-encoded as UTF-8: 点で, the pun, ！, a space, #Lilyhop,
# a space, #Zidarizer, a space and the version.
tail=%E7%82%B9%E3%81%A7Lilyhopped%EF%BC%81%20%23Lilyhop%20%23Zidarizer%20VER$version
score=$(tr -d '\n' 2>/dev/null <"$opened" | tr '\0' '\n' |
    sed -n '1s|^.*/intent/tweet?text=\(-\{0,1\}[0-9]*\).*$|\1|p')
echo "score $score"
best=$(cat "$folder/result.txt")
if [ -z "$score" ]; then
    fail "the opener was never handed a share address"
else
    expected=$scratch/expected
    for _ in 1 2; do
        printf '%s\0\n' "$share_site/intent/tweet?text=$score$tail"
    done >"$expected"
    cmp -s "$expected" "$opened" ||
        fail "the opener was handed $(od -c "$opened" | head -20), not twice $share_site/intent/tweet?text=$score$tail"
    if [ "$score" -lt 0 ] || [ $((score % 2000)) -ne 0 ]; then
        fail "a score of $score cannot be made"
    fi
    # After a game lost early, the best may be that game's.
    if [ "$game_number" = 1 ]; then
        [ "$best" = "$score" ] || fail "result.txt holds '$best', not the new best score $score"
    elif ! [[ "$best" =~ ^[0-9]+$ ]] || [ "$best" -lt "$score" ]; then
        fail "result.txt holds '$best', less than the game's score $score"
    fi
fi

echo "-- the replays"
replays=$scratch/replays
mkdir "$replays"
last=$folder/last.replay
if [ "$runner" = none ]; then
    echo "not checked: no runner given"
elif [ ! -s "$last" ]; then
    fail "the game left no last.replay"
else
    # A game lost early that scored as much as the last one keeps best.replay: the last game
    # is then the best only when it was the first.
    best_score=$(sed -n 's/^expect play.score //p' "$folder/best.replay" 2>/dev/null | tail -n 1)
    [ "$best_score" = "$best" ] || fail "best.replay ends with the score '$best_score', not result.txt's $best"
    if [ "$game_number" = 1 ]; then
        cmp -s "$last" "$folder/best.replay" || fail "best.replay is not the game that set the best score"
    fi
    grep -qx "expect play.score ${score:-none}" "$last" ||
        fail "last.replay does not end with the score shared, ${score:-none}"
    echo "last.replay: $(wc -c <"$last") bytes, $(wc -l <"$last") lines"
    (cd "$folder" && "$runner" <"$last" >"$replays/out" 2>"$replays/err")
    code=$?
    [ "$code" = 0 ] && [ ! -s "$replays/out" ] ||
        fail "the runner disagrees with last.replay (exit $code): $(cat "$replays/err")"
    [ "$(cat "$folder/result.txt")" = "$best" ] || fail "the runner changed result.txt"
fi

# The game's own --replay, with the words it says on standard error: the Linux build's.
if [ "$runner" != none ] && [ -s "$last" ] && [ -z "${LILYHOP_GAME_HELPERS:-}" ]; then
    # The replay cut after its first play frames, with a check of where they leave the game.
    cut=$(grep -n '^frames' "$last" | sed -n '20s/:.*//p')
    head -n "$cut" "$last" >"$replays/short.replay"
    elapsed=$( (sed '/^print none$/d' "$replays/short.replay" && echo "print state") |
        (cd "$replays" && "$runner") | tail -n 1 | sed -n 's/.*"elapsedMs":\([0-9]*\).*/\1/p')
    { cat "$replays/short.replay" && echo "expect play.elapsedMs $elapsed"; } >"$replays/agrees.replay"
    { cat "$replays/short.replay" && echo "expect play.elapsedMs 99999"; } >"$replays/disagrees.replay"
    sed '/^expect /,$d' "$last" >"$replays/truncated.replay"
    sed '0,/^frames /s//framse /' "$last" >"$replays/damaged.replay"
    : >"$replays/empty.replay"
    (cd "$replays" && "$runner" <agrees.replay >/dev/null 2>&1) ||
        fail "the runner disagrees with the first frames of last.replay"

    # Each told on standard error (there is no display for the message box) with its exit code.
    for name in disagrees truncated damaged empty; do
        case $name in
        disagrees) want=3 says="does not agree with the game at line $((cut + 1)): play.elapsedMs is $elapsed, not 99999" ;;
        truncated) want=2 says="does not end with the checks of a game's end" ;;
        damaged) want=2 says="no instruction \"framse\"" ;;
        empty) want=2 says="there is no instruction in it" ;;
        esac
        (cd "$folder" && env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
            "$game" --replay "$replays/$name.replay" >/dev/null 2>"$replays/err")
        code=$?
        echo "$name.replay: exit $code, $(head -n 1 "$replays/err")"
        [ "$code" = "$want" ] || fail "the game played $name.replay with exit $code, not $want"
        grep -qF "$says" "$replays/err" || fail "the game did not say '$says' of $name.replay"
    done

    echo "-- a replay played in the window, then Escape on the title"
    (cd "$folder" && exec env SDL_AUDIODRIVER=dummy "$game" --replay "$replays/agrees.replay") &
    pid=$!
    window=$(timeout 30 xdotool search --sync --classname '^lilyhop$' | head -n 1)
    sleep 4
    if [ -n "$window" ] && still_running "the replay was over"; then
        xdotool windowfocus "$window"
        hold_key Escape
        wait_for_exit
        [ "$code" = "0" ] || fail "the game ended with exit code $code after the replay, not 0"
    else
        fail "the replay showed no window"
        kill -9 "$pid" 2>/dev/null
    fi
    cmp -s "$last" "$folder/last.replay" || fail "playing a replay changed last.replay"
    [ "$(cat "$folder/result.txt")" = "$best" ] || fail "playing a replay changed result.txt"
fi


finish

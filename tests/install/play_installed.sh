# shellcheck shell=bash
# Starting an installed game and checking it: sourced by install_test.sh and deb_test.sh,
# which set scratch, window_matches and title first.
# shellcheck disable=SC2154

failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# play GAME FOLDER KEEPS: starts GAME from FOLDER with the user's data folder in
# $scratch/data-home, checks that its window shows the title and that its working
# directory, where result.txt goes, is KEEPS, and ends it with Escape. Every window made and
# shown on the display meanwhile is counted.
play() {
    local game=$1 folder=$2 keeps=$3
    xev -root -event substructure >"$scratch/windows" 2>/dev/null &
    local watcher=$!
    sleep 0.5
    (cd "$folder" && XDG_DATA_HOME="$scratch/data-home" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" exec "$game") &
    local pid=$!
    local window
    window=$(timeout 30 xdotool search --sync --classname '^lilyhop$' | head -n 1)
    if [ -z "$window" ]; then
        fail "the game opened no window"
        kill -9 "$pid" 2>/dev/null
    else
        # The title is drawn by the first frames; give them a moment under a slow build.
        local share=0
        for _ in $(seq 20); do
            sleep 0.5
            share=$("$window_matches" "$window" "$title") || share=0
            awk -v s="$share" 'BEGIN { exit !(s >= 0.98) }' && break
        done
        echo "the window shows the title picture in a share of $share of its pixels"
        awk -v s="$share" 'BEGIN { exit !(s >= 0.98) }' ||
            fail "the window does not show the title picture"
        [ "$(readlink "/proc/$pid/cwd")" = "$keeps" ] ||
            fail "the game keeps result.txt in $(readlink "/proc/$pid/cwd"), not $keeps"
        xdotool windowfocus "$window"
        xdotool keydown Escape
        sleep 0.2
        xdotool keyup Escape
        for _ in $(seq 150); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -9 "$pid"
            fail "the game did not end on Escape"
        fi
        wait "$pid"
        local code=$?
        [ "$code" = "0" ] || fail "the game ended with exit code $code"
    fi
    kill "$watcher"
    wait "$watcher" 2>/dev/null
    local created shown
    created=$(grep -c '^CreateNotify' "$scratch/windows")
    shown=$(grep -c '^MapNotify' "$scratch/windows")
    echo "the game's window was created $created time(s) and shown $shown time(s)"
    [ "$created" = 1 ] && [ "$shown" = 1 ] || fail "the window is not created once and shown once"
}

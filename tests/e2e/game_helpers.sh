# shellcheck shell=bash
# What the end-to-end scripts share: starting the real game in a folder of its own, holding
# keys, waiting for it to end. Sourced by the scripts, which set game, present_counter and
# scratch first.

failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Ends the script with the count of failed checks.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all end-to-end checks passed"
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# start_game FOLDER [VARIABLE=VALUE...]: starts the game with FOLDER as its working folder,
# as ./run does with build/game, with the variables added to its environment; waits for its
# first frame, which shows the title, and sets pid and window. The game's arguments are those
# of the array game_arguments, when the script sets one. The frame counter's report
# goes to $scratch/presents.
start_game() {
    local folder=$1
    shift
    rm -f "$scratch/presents"
    (cd "$folder" &&
        exec env "$@" LD_PRELOAD="$present_counter" LILYHOP_PRESENT_LOG="$scratch/presents" \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$game" \
            ${game_arguments[@]+"${game_arguments[@]}"}) &
    pid=$!
    for _ in $(seq 300); do
        [ -e "$scratch/presents" ] && break
        sleep 0.1
    done
    # The window is looked for only now: SDL may replace the first window it opens when it
    # changes the renderer. This xdotool cannot read a UTF-8 window name, so the window is
    # found by its class and its title read back with xwininfo.
    window=$(xdotool search --classname '^lilyhop$' | head -n 1)
    if [ ! -e "$scratch/presents" ] || [ -z "$window" ]; then
        fail "the game showed no window"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 320 240
}

# hold_key KEY...: holds the keys down together for a few frames, then lets them go and
# waits a few frames more. The game reads the keyboard once a frame: a press and release
# that both fall between two reads are not seen, and a key must be seen up again before its
# next press counts.
hold_key() {
    xdotool keydown "$@"
    sleep 0.15
    xdotool keyup "$@"
    sleep 0.15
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

# Waits up to 15 seconds for the game to end; sets code to its exit code ("hung" if it did
# not end) and ended_ms to when it was seen to end.
wait_for_exit() {
    for _ in $(seq 750); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    ended_ms=$(now_ms)
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        code=hung
        return
    fi
    wait "$pid"
    code=$?
}

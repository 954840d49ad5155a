# shellcheck shell=bash
# The end-to-end helpers for a Linux build for another processor: those of tests/e2e, with the
# game started under the emulator (LILYHOP_EMULATOR) and without the frame counter, which is
# a library for the build's processor. The tests wait for each screen they look at to settle.
# shellcheck source=../e2e/game_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/game_helpers.sh"

# start_game FOLDER [VARIABLE=VALUE...]: starts the game with FOLDER as its working folder,
# with the variables added to its environment and game_arguments as its arguments; waits for
# its window to show and sets pid and window.
start_game() {
    local folder=$1
    shift
    # shellcheck disable=SC2086 # the emulator's command may have words of its own
    (cd "$folder" && exec env "$@" $LILYHOP_EMULATOR "$game" ${game_arguments[@]+"${game_arguments[@]}"}) &
    pid=$!
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --classname '^lilyhop$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        fail "the game showed no window"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 320 240
}

# shellcheck shell=bash
# The end-to-end helpers for the Windows program under Wine: those of tests/e2e, with the
# game started through Wine. Wine names the game's X window after the program, and shows
# it with the game's first frame.
# shellcheck source=../e2e/game_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/game_helpers.sh"

# start_game FOLDER [VARIABLE=VALUE...]: starts the game with FOLDER as its working folder,
# with the variables added to its environment and game_arguments as its arguments; waits for
# its window to show the first frame and sets pid and window.
start_game() {
    local folder=$1
    shift
    (cd "$folder" && exec env "$@" wine "$game" ${game_arguments[@]+"${game_arguments[@]}"}) &
    pid=$!
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --classname '^lilyhop\.exe$' 2>/dev/null | head -n 1)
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

#!/usr/bin/env bash
# Start-up and memory of the real game, measured (a benchmark, not a test):
# - start-up: from starting the program to its first presented frame, the game against a
#   minimal SDL program (bench/minimal_sdl.cpp) with the renderer the game chose, on the
#   same display, as the median of several runs of each;
# - resident memory (VmRSS) of the game on the title screen and in play.
# Without a display it runs itself under xvfb-run. Sound goes to SDL's dummy driver unless
# SDL_AUDIODRIVER says otherwise, so that the sounds are loaded as on a desktop.
#
# Usage: bench/startup_memory.sh [BUILD-FOLDER [RUNS]]   (defaults: build, 7)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-7}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$runs"
fi
game=$build/game/lilyhop
minimal=$build/bench/minimal_sdl
probe=$build/bench/libstartup_probe.so
for file in "$game" "$minimal" "$probe"; do
    [ -e "$file" ] || { echo "missing $file: build the targets lilyhop, minimal_sdl and startup_probe"; exit 1; }
done
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

now_ns() { date +%s%N; }

# start FOLDER COMMAND...: starts the command in FOLDER with the probe; sets pid and started.
start() {
    local folder=$1
    shift
    rm -f "$scratch/first"
    started=$(now_ns)
    (cd "$folder" && LD_PRELOAD="$probe" LILYHOP_STARTUP_LOG="$scratch/first" exec "$@") &
    pid=$!
}

# Waits for the first frame; sets startup_ms and renderer.
first_frame() {
    for _ in $(seq 2000); do
        [ -s "$scratch/first" ] && break
        sleep 0.01
    done
    read -r presented renderer <"$scratch/first"
    startup_ms=$(((presented - started) / 1000000))
}

rss_mib() {
    awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"
}

press() {
    xdotool keydown "$1"
    sleep 0.2
    xdotool keyup "$1"
}

stop() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

game_times=()
minimal_times=()
title_rss=()
play_rss=()
for run in $(seq "$runs"); do
    start "$build/game" "$game"
    first_frame
    game_times+=("$startup_ms")
    game_renderer=$renderer
    window=$(xdotool search --sync --classname '^lilyhop$' | head -n 1)
    sleep 2
    title_rss+=("$(rss_mib)")
    xdotool windowfocus "$window"
    press Return # the first entry: start a game
    sleep 4
    play_rss+=("$(rss_mib)")
    stop

    start "$scratch" "$minimal" "$game_renderer"
    first_frame
    minimal_times+=("$startup_ms")
    stop
    echo "run $run: game ${game_times[-1]} ms ($game_renderer), minimal ${minimal_times[-1]} ms;" \
        "game on the title ${title_rss[-1]} MiB, in play ${play_rss[-1]} MiB"
done

game_ms=$(printf '%s\n' "${game_times[@]}" | median)
minimal_ms=$(printf '%s\n' "${minimal_times[@]}" | median)
echo
echo "medians of $runs runs, renderer $game_renderer:"
echo "  start-up to the first frame: game $game_ms ms, minimal SDL program $minimal_ms ms," \
    "ratio $(awk -v g="$game_ms" -v m="$minimal_ms" 'BEGIN { printf "%.2f", g / m }') (aim: 1.5 or less)"
echo "  resident memory: title $(printf '%s\n' "${title_rss[@]}" | median) MiB," \
    "play $(printf '%s\n' "${play_rss[@]}" | median) MiB (aim in play: 96 MiB or less)"

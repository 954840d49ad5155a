#!/usr/bin/env bash
# The headless runner built for another platform (Windows, run under Wine; the browser, run
# under Node; Linux on another processor, run under its emulator) prints the very bytes that
# the Linux one built here prints for the same instructions, frame for frame:
# - random play over several whole games (the keys change every 1 to 30 frames among none,
#   the arrows, the switch keys and Return; the clock moves 17 ms a frame);
# - a whole game for each of 50 seeds at each of the refresh steps 17, 7, 16 and 14 ms (60,
#   144, 62.5 and 72 Hz), with random play of the seed's own, from the title to a second of
#   its result screen.
# Each frame's state and kit calls are compared, and both leave the same result.txt. Each
# run also records its game: the two replays are the same bytes, and each runner confirms the
# other's. Play arithmetic is the same on every processor, compiler and system.
#
# Usage: same_as_linux_test.sh LINUX-RUNNER OTHER-RUNNER RUN-WITH...
# (RUN-WITH: the command that runs the other platform's program, as wine)
set -euo pipefail

linux=$(realpath "$1")
other=$(realpath "$2")
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# instructions SEED STEP MS: random play drawn from SEED, the clock moving STEP ms a frame,
# until MS of it have passed.
instructions() {
    awk -v seed="$1" -v step="$2" -v until="$3" 'BEGIN {
        srand(seed)
        n = split("- - - 200 208 203 205 200,203 200,205 208,203 208,205 203,205 " \
                  "44 46 57 28 44,205 208,28", keys, " ")
        print "tick " step
        print "start"
        for (done = 0; done < until; done += frames * step) {
            frames = 1 + int(rand() * 30)
            print "keys " keys[1 + int(rand() * n)]
            print "frames " frames
        }
    }'
}

# The first, long run; then the whole games, one folder each: its seed, instructions and
# each runner's folder.
cases=()
add_case() {
    local name=$1 seed=$2
    mkdir -p "$scratch/$name"/{linux,other,linux-confirms,other-confirms}
    echo "$seed" >"$scratch/$name/seed"
    cases+=("$name")
}
add_case random-play 3
instructions 20261216 17 $((15000 * 17)) >"$scratch/random-play/instructions"
for step in 17 7 16 14; do
    for seed in $(seq 50); do
        add_case "seed-$seed-step-$step" "$seed"
        # A whole game lasts 60 seconds, and the title and result screens' time around it.
        instructions $((seed * 100 + step)) "$step" 62000 >"$scratch/seed-$seed-step-$step/instructions"
    done
done

# compare CASE: runs both runners on the case's instructions and says what differs, if any.
# The outputs are compared and removed as soon as they are written (a whole game at 7 ms is
# some 12 MB).
compare() {
    local name=$1 folder=$scratch/$1 seed
    shift
    seed=$(cat "$folder/seed")
    cd "$folder"
    if [ "$name" != random-play ]; then
        # The instructions are cut a second after the game's result screen first shows.
        local ends
        ends=$(cd linux && "$linux" --seed "$seed" <../instructions |
            awk '/"scene":3/ { played = 1 } played && /"scene":2/ { print NR; exit }')
        awk -v until=$((${ends:-999999} + 60)) '{ print } /^frames / { done += $2; if (done > until) exit }' \
            instructions >game && mv game instructions
        rm -f linux/result.txt
    fi
    (cd linux && "$linux" --seed "$seed" --record ../linux.replay <../instructions >../linux.jsonl)
    (cd other && "$@" "$other" --seed "$seed" --record ../other.replay <../instructions >../other.jsonl)
    wc -l <linux.jsonl >frames
    grep -o '"scene":[0-9]' linux.jsonl | uniq | grep -c '"scene":3' >games || true
    local differs line frame
    if ! differs=$(cmp linux.jsonl other.jsonl 2>&1); then
        line=$(echo "$differs" | sed -n 's/.* line \([0-9]*\)$/\1/p')
        frame=$(sed -n "${line:-1}{s/^{\"frame\":\([0-9]*\).*/\1/p;q}" linux.jsonl)
        echo "$name (seed $seed): the outputs differ from frame ${frame:-?} on ($differs)"
    fi
    rm -f linux.jsonl other.jsonl
    if [ -e linux/result.txt ] || [ -e other/result.txt ]; then
        cmp -s linux/result.txt other/result.txt || echo "$name (seed $seed): result.txt differs"
    fi
    # Their first lines say when they were recorded.
    cmp -s <(tail -n +2 linux.replay) <(tail -n +2 other.replay) ||
        echo "$name (seed $seed): the recorded replays differ"
    (cd linux-confirms && "$linux" <../other.replay >../linux-confirms.out 2>&1) ||
        echo "$name (seed $seed): the Linux runner refuses the other's replay: $(head -c 300 linux-confirms.out)"
    (cd other-confirms && "$@" "$other" <../linux.replay >../other-confirms.out 2>&1) ||
        echo "$name (seed $seed): the other runner refuses the Linux replay: $(head -c 300 other-confirms.out)"
}
export -f compare
export scratch linux other

# On every core this test may use: the other platform's runner is the slow one.
printf '%s\n' "${cases[@]}" |
    xargs -P "$(nproc)" -I{} bash -c 'compare "$@"' compare {} "$@" >"$scratch/differences"

status=0
games=$(cat "$scratch/random-play/games")
frames=$(cat "$scratch"/*/frames | awk '{ n += $1 } END { print n }')
echo "${#cases[@]} runs (random play, then seeds 1-50 at steps of 17, 7, 16 and 14 ms)," \
    "$frames frames; random play: $games games"
if [ -s "$scratch/differences" ]; then
    head -n 20 "$scratch/differences"
    echo "FAIL: $(wc -l <"$scratch/differences") difference(s)"
    status=1
fi
if [ "$games" -lt 3 ]; then
    echo "FAIL: only $games games were played"
    status=1
fi
exit "$status"

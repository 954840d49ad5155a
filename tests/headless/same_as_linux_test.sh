#!/usr/bin/env bash
# The headless runner built for another platform (Windows, run under Wine; the browser, run
# under Node) prints the very bytes that the Linux one prints for the same instructions: random play over several whole games (the
# keys change every 1 to 30 frames among none, the arrows, the switch keys and Return; the
# clock moves 17 ms a frame), each frame's state and kit calls. Both leave the same
# result.txt. Play arithmetic is the same on every compiler and system.
#
# Usage: same_as_linux_test.sh LINUX-RUNNER OTHER-RUNNER RUN-WITH...
# (RUN-WITH: the command that runs the other platform's program, as wine)
set -euo pipefail

linux=$(realpath "$1")
other=$(realpath "$2")
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The instructions are drawn with a fixed seed, and both runners read the same file.
awk 'BEGIN {
    srand(20261216)
    n = split("- - - 200 208 203 205 200,203 200,205 208,203 208,205 203,205 " \
              "44 46 57 28 44,205 208,28", keys, " ")
    print "tick 17"
    print "start"
    for (done = 0; done < 15000; done += frames) {
        frames = 1 + int(rand() * 30)
        print "keys " keys[1 + int(rand() * n)]
        print "frames " frames
    }
}' >instructions
mkdir linux other
(cd linux && "$linux" --seed 3 <../instructions >../linux.jsonl)
(cd other && "$@" "$other" --seed 3 <../instructions >../other.jsonl)

games=$(grep -o '"scene":[0-9]' linux.jsonl | uniq | grep -c '"scene":3' || true)
echo "$(wc -l <linux.jsonl) lines, $(wc -c <linux.jsonl) bytes, $games games"
status=0
cmp linux.jsonl other.jsonl || status=1
# Random play may never beat a best of 0, and then neither writes a result.txt.
if [ -e linux/result.txt ] || [ -e other/result.txt ]; then
    cmp linux/result.txt other/result.txt || status=1
fi
if [ "$games" -lt 3 ]; then
    echo "FAIL: only $games games were played"
    status=1
fi
exit "$status"

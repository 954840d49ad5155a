#!/usr/bin/env bash
# The best score reaches the disk before it replaces the old one: strace shows the new
# file's fsync before its rename over result.txt.
#
# Usage: flushed_before_rename_test.sh [EMULATOR] GAME-TESTS
set -euo pipefail
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
# LeakSanitizer cannot run under ptrace; the sanitizer build runs the rest of its checks.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -qq -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 -o "$trace" \
    "$@" --gtest_filter=BestScoreFileTest.SaveCreatesTheFileWhenThereIsNone >/dev/null
# The descriptor the new file was opened on, then the line numbers of its flush and of the
# rename over result.txt.
fd=$(sed -E -n 's/.*openat\([^"]*"result\.txt\.[^"]+".* = ([0-9]+)$/\1/p' "$trace" | head -n 1 || true)
[ -n "$fd" ] || { echo "FAIL: the save opened no new file beside result.txt"; cat "$trace"; exit 1; }
flushed=$(grep -n -E "f(data)?sync\($fd\) *= 0" "$trace" | head -n 1 | cut -d: -f1 || true)
renamed=$(grep -n -E 'rename(at2?)?\(.*"result\.txt\.[^"]+".*"result\.txt"\) *= 0' "$trace" |
    head -n 1 | cut -d: -f1 || true)
[ -n "$renamed" ] || { echo "FAIL: no rename over result.txt"; cat "$trace"; exit 1; }
[ -n "$flushed" ] && [ "$flushed" -lt "$renamed" ] ||
    { echo "FAIL: the new file was not flushed before the rename"; cat "$trace"; exit 1; }
echo "flushed (line $flushed) before the rename (line $renamed)"

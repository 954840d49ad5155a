#!/usr/bin/env bash
# Runs the documents' commands as they are written. A fenced block right after a line
# `<!-- checked -->` is run by bash (-euo pipefail) in a new temporary folder, where `build`
# is the build folder and its game/ and tools/ are on the PATH; it must exit 0, and a ctest
# listing in it must list a test. A fenced block after `<!-- output -->` is what the last
# checked block before it prints last, line for line. Each REQUIRED, DOCUMENT:TEXT, is a
# command that some checked block of DOCUMENT runs, so that a marked block taken out fails
# too.
#
# Usage: checked_commands.sh SOURCE BUILD REQUIRED...
set -euo pipefail

source_dir=$1
build_dir=$(cd "$2" && pwd)
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The blocks of a document as files N.checked and N.output in FOLDER, and a line
# "N KIND LINE" each in FOLDER/blocks; a marker not followed by a block is an error.
extract() {
    touch "$2/blocks"
    awk -v folder="$2" '
        function finish() { close(file); fence = "" }
        fence != "" && $0 == fence { finish(); next }
        fence != "" { if (file != "") print > file; next }
        /^```/ {
            fence = "```"
            file = ""
            if (kind != "") {
                count++
                file = folder "/" count "." kind
                printf "" > file
                print count, kind, NR > (folder "/blocks")
            }
            kind = ""
            next
        }
        $0 == "<!-- checked -->" { kind = "checked"; marked = NR; next }
        $0 == "<!-- output -->" { kind = "output"; marked = NR; next }
        kind != "" && $0 != "" { exit }
        END {
            if (kind != "") {
                print "line " marked ": the marker is not followed by a block"
                exit 1
            }
        }
    ' "$1"
}

cd "$source_dir"
for document in README.md docs/*.md; do
    blocks=$scratch/$document
    mkdir -p "$blocks"
    if ! problem=$(extract "$document" "$blocks"); then
        fail "$document: $problem"
        continue
    fi
    ran=""
    while read -r number kind line; do
        block=$blocks/$number.$kind
        if [ "$kind" = output ]; then
            if [ -z "$ran" ]; then
                fail "$document:$line: an output block with no checked block before it"
            elif ! tail -n "$(wc -l <"$block")" "$ran/out" | diff -u "$block" - >"$scratch/diff"; then
                fail "$document:$line: the block above does not print this:"
                cat "$scratch/diff"
            else
                echo "printed as $document:$line shows"
            fi
            continue
        fi
        ran=$scratch/run-$number-$(basename "$document")
        mkdir "$ran"
        ln -s "$build_dir" "$ran/build"
        code=0
        (cd "$ran" && PATH="$build_dir/game:$build_dir/tools:$PATH" \
            timeout 60 bash -euo pipefail "$block" </dev/null >"$ran/out" 2>"$ran/err") || code=$?
        if [ "$code" != 0 ]; then
            fail "$document:$line: the block ended with exit code $code:"
            cat "$block" "$ran/err"
        elif grep -qx 'Total Tests: 0' "$ran/out"; then
            fail "$document:$line: the block's ctest listing lists no test:"
            cat "$block"
        else
            echo "ran $document:$line"
        fi
    done <"$blocks/blocks"
done

for required in "$@"; do
    document=${required%%:*}
    command=${required#*:}
    if ! grep -qsF -- "$command" "$scratch/$document/"*.checked; then
        fail "$document: no checked block runs '$command'"
    fi
done

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }

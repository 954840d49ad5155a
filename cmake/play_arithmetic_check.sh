#!/usr/bin/env bash
# Fails when anything could make a frame of the game differ from one processor, compiler or
# C library to another:
# - a flag that loosens floating-point arithmetic (-ffast-math or one of its parts, -Ofast,
#   contraction, x87 arithmetic) in the project's build files or in any compile command;
# - a compile command without -ffp-contract=off as its last word on contraction;
# - a fused multiply-add instruction (x86's FMA3 and FMA4, arm64's scalar and vector forms)
#   or a call into the maths library in the objects of the game's frames.
#
# Usage: play_arithmetic_check.sh SOURCE-DIR COMPILE-COMMANDS [OBJDUMP NM LIBRARY...]
set -euo pipefail

sources=$1
commands=$2
shift 2
status=0
loose='-ffast-math|-Ofast|-f(unsafe-math-optimizations|associative-math|reciprocal-math|finite-math-only)|-ffp-contract=(fast|on)|-mfpmath=387'

# The build files, this check and the flags' own file aside.
found=$(cd "$sources" && find . -path ./build\* -prune -o -path ./obj-\* -prune -o \
    \( -name CMakeLists.txt -o -name '*.cmake' -o -name rules -o -path './scripts/*' -o \
    -name test -o -name run \) -type f -print |
    grep -v -e '^./cmake/floating_point.cmake$' | xargs grep -n -E -e "$loose" || true)
if [ -n "$found" ]; then
    echo "FAIL: the build files loosen floating-point arithmetic:"
    echo "$found"
    status=1
fi

# Each compile command's words, as CMake writes them.
bad=$(grep -E '^ *"command": ' "$commands" | awk -v loose="^($loose)$" '
    {
        contract = ""
        for (i = 1; i <= NF; ++i) {
            if ($i ~ loose) { contract = $i; break }
            if ($i ~ /^-ffp-contract=/) contract = $i
        }
        if (contract != "-ffp-contract=off" && ++shown <= 5) print (contract ? contract : "no -ffp-contract") ": " $0
    }')
if [ -n "$bad" ]; then
    echo "FAIL: compile commands that may round otherwise than every other build:"
    echo "$bad"
    status=1
fi

if [ $# -gt 0 ]; then
    objdump=$1
    nm=$2
    shift 2
    for library in "$@"; do
        fused=$("$objdump" -d --no-show-raw-insn "$library" |
            grep -E $'\t(v?fn?m(add|sub)|vfm(addsub|subadd)|fml[as])[0-9a-z.]*( |\t|$)' || true)
        if [ -n "$fused" ]; then
            echo "FAIL: $(basename "$library") holds fused multiply-add instructions:"
            echo "$fused" | head -n 10
            status=1
        fi
        maths=$("$nm" -u "$library" | awk '{ print $NF }' |
            grep -E '^_?(a?(sin|cos|tan)h?|atan2|exp(2|10|m1)?|log(2|10|1p|b)?|pow|sqrt|cbrt|hypot|fma|fmod|remainder|remquo|floor|ceil|l?l?round|trunc|l?l?rint|nearbyint|modf|frexp|ldexp|scalbl?n|erfc?|[lt]gamma|fdim|fmax|fmin)[fl]?(_finite)?$' |
            sort -u || true)
        if [ -n "$maths" ]; then
            echo "FAIL: $(basename "$library") calls the maths library:" $maths
            status=1
        fi
    done
fi
exit "$status"

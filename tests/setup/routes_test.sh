#!/usr/bin/env bash
# What scripts/setup installs on each route, run with stand-ins on PATH: a dpkg-query that
# finds nothing installed, an apt-get that keeps what it is asked to install, and a sudo that
# runs the command. Each route's list is held here whole, and the rules that matter to whoever
# takes the route are checked besides: a player gets no database server, no sanitizer
# runtime, no test framework, no X test tool and no browser; the board's route gets its
# libraries and still no database server (SQLite is built in); the tests get everything.
#   tests/setup/routes_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
setup=$here/../../scripts/setup
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

game="cmake g++ make libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
    libfontconfig-dev libx11-dev fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
    libcurl4-openssl-dev nlohmann-json3-dev librsvg2-bin librsvg2-common abcmidi fluidsynth
    musescore-general-soundfont-small sox lame help2man"
web="emscripten dpkg-dev fonttools nodejs"
board="pkg-config libcpp-httplib-dev libsqlite3-dev libpq-dev libssl-dev libicu-dev"
tests="clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev liblz4-dev
    zlib1g-dev appstream desktop-file-utils xvfb xdotool x11-utils strace evilwm postgresql
    chromium googletest npm"
declare -A expected=(
    [play]="$game"
    [web]="$game $web"
    [board]="$game $board"
    [test]="$game $web $board $tests"
    [windows]="$game $web $board $tests g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        wine wine64 icoutils"
    [deb]="$game dpkg-dev debhelper fakeroot lintian mmdebstrap"
    [arm64]="$game $web $board $tests g++-aarch64-linux-gnu qemu-user pkgconf:arm64
        libsdl2-dev:arm64 libsdl2-image-dev:arm64 libsdl2-mixer-dev:arm64 libsdl2-ttf-dev:arm64
        libfontconfig-dev:arm64 libx11-dev:arm64 libcurl4-openssl-dev:arm64 libgtest-dev:arm64
        libgmock-dev:arm64 debhelper fakeroot lintian libjack-jackd2-dev:arm64"
)
# Packages (as extended regular expressions) a route must not install, and ones it must. A
# player's routes get no database server, sanitizer runtime, test framework, X test tool or
# browser.
players='postgresql.*|libclang-rt-.*|libgtest-dev|libgmock-dev|googletest|libbenchmark-dev'
players+='|xvfb|xdotool|chromium.*'
declare -A refused=([play]=$players [web]=$players [board]=$players)
declare -A required=(
    [board]='libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libicu-dev'
    [deb]='mmdebstrap lintian debhelper'
)

# The stand-ins, and only the few real tools the set-up uses, so that what is found on this
# machine (npm, say) does not change the lists.
bin=$scratch/bin
mkdir "$bin"
for tool in bash awk grep id env sort sed head; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# Knows of nothing, as on a fresh system; or of everything, when told so.
[ -n "${EVERYTHING_INSTALLED:-}" ] && { printf 'install ok installed'; exit 0; }
exit 1
EOF
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$APT_GET_CALLS"
EOF
cat >"$bin/dpkg" <<'EOF'
#!/usr/bin/env bash
# No foreign architecture yet; one added is kept with the calls.
[ "$1" = --print-foreign-architectures ] && exit 0
printf 'dpkg %s\n' "$*" >>"$APT_GET_CALLS"
EOF
cat >"$bin/sudo" <<'EOF'
#!/usr/bin/env bash
exec "$@"
EOF
chmod +x "$bin"/dpkg-query "$bin"/dpkg "$bin"/apt-get "$bin"/sudo

# The packages ROUTE asks apt-get to install, one a line in the order asked, into
# $scratch/ROUTE.list.
ask() {
    local route=$1 calls=$scratch/$1.calls list=$scratch/$1.list
    : >"$calls"
    : >"$list"
    local argument=()
    [ "$route" = play ] || argument=("$route")
    if ! PATH=$bin APT_GET_CALLS=$calls "$setup" "${argument[@]}" >/dev/null; then
        fail "$route: scripts/setup failed"
        return
    fi
    grep -q '^-o DPkg::Lock::Timeout=[0-9]* update' "$calls" ||
        fail "$route: apt-get update does not wait for apt's lock"
    if ! grep '^-o DPkg::Lock::Timeout=[0-9]* install ' "$calls" | tr ' ' '\n' |
        grep -v -e '^-' -e '^install$' -e '^DPkg::' >"$list"; then
        fail "$route: apt-get install is not called, or does not wait for apt's lock"
    fi
}

routes=(play web board test windows deb arm64)
for route in "${routes[@]}"; do
    ask "$route"
    got=$(cat "$scratch/$route.list")
    # shellcheck disable=SC2086 # one package a word
    want=$(printf '%s\n' ${expected[$route]})
    if [ "$got" != "$want" ]; then
        fail "$route: not the route's list"
        diff <(echo "$want") <(echo "$got") | sed 's/^/    /' || true
    fi
    if [ "$(sort <<<"$got")" != "$(sort -u <<<"$got")" ]; then
        fail "$route: a package is asked for twice"
    fi
    if [ -n "${refused[$route]:-}" ] && bad=$(grep -x -E "${refused[$route]}" <<<"$got"); then
        fail "$route: installs what the route does not need: ${bad//$'\n'/ }"
    fi
    for package in ${required[$route]:-}; do
        grep -qx "$package" <<<"$got" || fail "$route: lacks $package"
    done
done

grep -qx 'dpkg --add-architecture arm64' "$scratch/arm64.calls" ||
    fail "arm64: the architecture is not added to dpkg"

# The tests' route has what the player's, the page's and the board's have.
for route in play web board; do
    while read -r package; do
        grep -qx "$package" "$scratch/test.list" || fail "test lacks $route's $package"
    done <"$scratch/$route.list"
done

# Nothing missing: apt-get is not called at all.
: >"$scratch/none.calls"
EVERYTHING_INSTALLED=1 PATH=$bin APT_GET_CALLS=$scratch/none.calls "$setup" test >/dev/null ||
    fail "scripts/setup fails when nothing is missing"
[ -s "$scratch/none.calls" ] && fail "apt-get is called when nothing is missing"

if PATH=$bin APT_GET_CALLS=/dev/null "$setup" nowhere 2>"$scratch/error"; then
    fail "an unknown route is taken"
elif ! grep -q usage "$scratch/error"; then
    fail "an unknown route does not say how to call the set-up"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "set-up routes: every route's list as expected"

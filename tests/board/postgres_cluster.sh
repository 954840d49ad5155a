#!/usr/bin/env bash
# A PostgreSQL cluster of the tests' own, never the system's: made in a new temporary folder,
# on a free port, by an unprivileged user when the tests run as root (PostgreSQL refuses to
# run as root). `postgres_cluster.sh start` prints the folder and the connection URL on two
# lines; `postgres_cluster.sh stop FOLDER` stops the cluster and removes the folder;
# `postgres_cluster.sh halt FOLDER` and `postgres_cluster.sh resume FOLDER` stop its server and
# start it again, on the same port, as an operator's restart does.
set -euo pipefail

bin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "postgres_cluster.sh: PostgreSQL's initdb is not installed (scripts/setup test)" >&2
    exit 77
fi

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

start_server() {
    local folder=$1
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
        -o "-p $(cat "$folder/port") -k $folder -c listen_addresses=127.0.0.1 -c fsync=on" start >/dev/null ||
        { cat "$folder/server.log" >&2; exit 1; }
}

case "${1:-}" in
    start)
        folder=$(mktemp -d /tmp/lilyhop-board-pg.XXXXXX)
        if [ "$(id -u)" -eq 0 ]; then
            chown nobody "$folder"
        fi
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        as_owner "$bin/initdb" -D "$folder/data" -U board --auth=trust --no-sync >"$folder/initdb.log" 2>&1 ||
            { cat "$folder/initdb.log" >&2; exit 1; }
        echo "$port" >"$folder/port"
        start_server "$folder"
        echo "$folder"
        echo "postgresql://board@127.0.0.1:$port/postgres"
        ;;
    halt)
        as_owner "$bin/pg_ctl" -D "${2:?usage: postgres_cluster.sh halt FOLDER}/data" -m fast -w stop >/dev/null
        ;;
    resume)
        start_server "${2:?usage: postgres_cluster.sh resume FOLDER}"
        ;;
    stop)
        folder=${2:?usage: postgres_cluster.sh stop FOLDER}
        as_owner "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null || true
        rm -rf "$folder"
        ;;
    *)
        echo "usage: postgres_cluster.sh start | halt FOLDER | resume FOLDER | stop FOLDER" >&2
        exit 2
        ;;
esac

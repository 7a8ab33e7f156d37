#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zsh and fish completions offer the commands and the names the simulator holds on a
# private bus: fish through its own `complete -C`, zsh with its completion builtins replaced by
# functions that print what they are given.
# Arguments: the completion folder, the client, the simulator, the source tree.
set -uo pipefail
completion=$1
client=$2
simulator=$3
repo=$4
for shell in zsh fish; do
    command -v "$shell" >/dev/null || { echo "SKIP: $shell is not installed"; exit 77; }
done
# shellcheck source=scripts/lib/sim-session.sh
source "$repo/scripts/lib/sim-session.sh"
trap sim_session_stop EXIT
failures=0
sim_session_start "$repo" "$simulator" --populate=2:2:1 || exit 1
# fish keeps its state under these; the test's own folder is removed at the end.
export XDG_CONFIG_HOME=$SIM_SESSION_DIR/config XDG_DATA_HOME=$SIM_SESSION_DIR/data

fish_offers() {
    fish --no-config -c "source $completion/poolbridge.fish; complete -C '$client $1'" | cut -f1 | sort | paste -sd' '
}
zsh_offers() {
    # shellcheck disable=SC2016
    zsh -f -c '
        compadd() { [[ $1 == -a ]] && print -r -l -- ${(P)2} || print -r -l -- "$@"; }
        _describe() { print -r -l -- ${${(P)2}%%:*}; }
        _values() { shift 2; print -r -l -- ${@%%\[*}; }
        _files() { print -r -- "(files)"; }
        _message() { :; }
        words=("$1" ${(z)2}); [[ -z $2 || $2 == *" " ]] && words+=(""); CURRENT=${#words}
        source "$3/_poolbridge"' zsh "$client" "$1" "$completion" | sort | paste -sd' '
}

cases=(
    # words | expected
    "|blockdev daemon filesystem fs metrics pool uuid"
    "pool |add-cache add-data create destroy list rename"
    "pool destroy |pool1 pool2"
    "--json fs snapshot pool2 |fs1 fs2"
    "filesystem destroy pool1 fs1 |fs1 fs2"
    "--timeout 3 pool add-cache |pool1 pool2"
    "filesystem snapshot pool1 fs1 |"
)
for entry in "${cases[@]}"; do
    words=${entry%%|*}
    expected=${entry#*|}
    for shell in fish zsh; do
        actual=$("${shell}_offers" "$words")
        if [ "$actual" = "$expected" ]; then
            echo "ok - $shell: poolbridge $words"
        else
            echo "FAIL - $shell: poolbridge $words"; echo "    expected: $expected"; echo "    actual:   $actual"
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "zsh and fish completion passed"

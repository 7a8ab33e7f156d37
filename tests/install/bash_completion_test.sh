#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion, loaded as bash-completion loads it, completes commands, options and the
# names of pools and filesystems that the simulator holds on a private bus, offers the same
# commands as --help lists, and stays silent when no daemon answers.
# Arguments: the completion script, the client, the simulator, the source tree.
set -uo pipefail
completion=$1
client=$2
simulator=$3
repo=$4
# shellcheck source=scripts/lib/sim-session.sh
source "$repo/scripts/lib/sim-session.sh"
trap sim_session_stop EXIT
failures=0

# shellcheck source=completion/poolbridge.bash
source "$completion"
registered=$(complete -p poolbridge)
[ "$registered" = "complete -F _poolbridge poolbridge" ] ||
    { echo "FAIL - registered as: $registered"; failures=$((failures + 1)); }

# completions WORD...: what completing the last word offers, sorted, one line.
completions() {
    COMP_WORDS=("$client" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _poolbridge 2>"$SIM_SESSION_DIR/stderr"
    if [ -s "$SIM_SESSION_DIR/stderr" ]; then
        echo "stderr: $(cat "$SIM_SESSION_DIR/stderr")"
    fi
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}
# check EXPECTED WORD...: completing the last word offers EXPECTED (sorted).
check() {
    local expected=$1
    shift
    local actual
    actual=$(completions "$@")
    if [ "$actual" = "$expected" ]; then
        echo "ok - poolbridge $*"
    else
        echo "FAIL - poolbridge $*"; echo "    expected: $expected"; echo "    actual:   $actual"
        failures=$((failures + 1))
    fi
}
# missing LISTED OFFERED: the words of LISTED that OFFERED lacks.
missing() {
    comm -23 <(tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -u) <(tr ' ' '\n' <<<"$2" | sort -u) | paste -sd' '
}
# check_offers_help WORD...: the subcommands and options that --help of the command lists are
# offered (and for a command group, no other words), for it and every command below it.
check_offers_help() {
    local help subcommands options gaps
    if ! help=$("$client" "$@" --help 2>&1); then
        echo "FAIL - poolbridge $* --help fails"
        failures=$((failures + 1))
        return
    fi
    # Aliases are listed after their command ("filesystem, fs"); both must be offered.
    subcommands=$(awk '/^[A-Za-z]+:$/ {s = $0; next} s == "Subcommands:" && /^  [^ ]/ {
        line = substr($0, 3); sub(/  .*/, "", line); gsub(/,/, "", line); print line}' <<<"$help")
    options=$(awk '/^[A-Za-z]+:$/ {s = $0; next} s == "Options:" && /^  -/ {gsub(/,/, " ", $1); print $1}' <<<"$help")
    local offered
    offered=$(completions "$@" "")
    gaps="$(missing "$subcommands" "$offered") $(missing "$options" "$(completions "$@" -)")"
    if [ -n "${gaps// /}" ]; then
        echo "FAIL - poolbridge $* offers no: $gaps"
        failures=$((failures + 1))
    fi
    # A command group offers exactly its subcommands: none that the client does not have.
    if [ -n "$subcommands" ] && [ -n "$(missing "$offered" "$subcommands")" ]; then
        echo "FAIL - poolbridge $* offers what --help does not list: $(missing "$offered" "$subcommands")"
        failures=$((failures + 1))
    fi
    local sub
    while read -r sub _; do
        [ -n "$sub" ] && check_offers_help "$@" "$sub"
    done <<<"$subcommands"
}

sim_session_start "$repo" "$simulator" --populate=2:2:1 || exit 1
"$client" pool create "my pool" /dev/sim/spare >/dev/null || exit 1
"$client" filesystem create pool2 'say"hi' >/dev/null || exit 1

# Every command and option that --help lists is offered; fs is filesystem's alias.
check_offers_help
check "create destroy list rename snapshot" fs ""

cases=(
    # expected | words
    "list|pool l"
    "--timeout|pool list --t"
    "--textfile --timeout|metrics --t"
    "--json|--j"
    "my\\ pool pool1 pool2|pool destroy "
    "my\\ pool|pool rename m"
    "pool1 pool2|--timeout 5 pool add-cache p"
    "pool1 pool2|blockdev list p"
    "fs1 fs2|filesystem snapshot pool1 "
    "fs1 fs2 say\\\"hi|fs destroy pool2 fs1 "
    "say\\\"hi|fs rename pool2 s"
    "|filesystem snapshot pool1 fs1 "
    "|filesystem create pool1 "
    "|pool create "
    "|--timeout "
    "|uuid "
)
for entry in "${cases[@]}"; do
    expected=${entry%%|*}
    read -r -a words <<<"${entry#*|}"
    [[ ${entry#*|} == *" " ]] && words+=("")
    check "$expected" "${words[@]}"
done

# Without a daemon, and without a bus: no names, no messages, no long wait.
kill -TERM "$SIM_SESSION_SIM_PID" && wait "$SIM_SESSION_SIM_PID"
SIM_SESSION_SIM_PID=""
check "" pool destroy ""
start=$SECONDS
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$SIM_SESSION_DIR/no-bus" check "" fs destroy pool1 ""
[ $((SECONDS - start)) -le 3 ] || { echo "FAIL - completion without a bus took $((SECONDS - start)) s"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "bash completion passed"

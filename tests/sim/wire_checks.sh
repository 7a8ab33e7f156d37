# SPDX-License-Identifier: MIT
# Shared by the simulator's shell tests: a scratch directory, a private bus, the simulator on
# it, and checks that count failures. Source it after setting SIMULATOR.

# Exits 77 (skipped) when one of the given tools is missing.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

WORK=$(mktemp -d)
BUS_PID=
SIM_PID=
ADDRESS=
failures=0

# Stops only what this test started, by pid.
cleanup() {
    [[ -n $SIM_PID ]] && kill "$SIM_PID" 2>/dev/null
    [[ -n $BUS_PID ]] && kill "$BUS_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

pass() { echo "ok - $1"; }
fail() {
    echo "FAIL - $1"
    shift
    printf '    %s\n' "$@"
    failures=$((failures + 1))
}
check_eq() {
    if [[ $3 == "$2" ]]; then pass "$1"; else fail "$1" "expected: $2" "actual:   $3"; fi
}
check_match() {
    if [[ $3 =~ $2 ]]; then pass "$1"; else fail "$1" "expected match: $2" "actual: $3"; fi
}
check_contains() {
    if [[ $3 == *"$2"* ]]; then pass "$1"; else fail "$1" "expected to contain: $2" "actual: $3"; fi
}

# The first line written into FIFO $1, waiting at most 10 seconds for it.
first_line_of() {
    local line=
    exec {fifo}<"$1"
    read -r -t 10 -u "$fifo" line
    exec {fifo}<&-
    echo "$line"
}

# Starts a dbus-daemon from config $1 on a socket in $WORK and sets ADDRESS.
start_bus() {
    mkfifo "$WORK/bus.out"
    dbus-daemon --config-file="$1" --address="unix:path=$WORK/bus" --nofork \
        --print-address >"$WORK/bus.out" 2>"$WORK/bus.err" &
    BUS_PID=$!
    ADDRESS=$(first_line_of "$WORK/bus.out")
    if [[ -z $ADDRESS ]]; then
        echo "the private bus did not start:"
        cat "$WORK/bus.err"
        exit 1
    fi
}

# Starts the simulator under log name $1 with the other options and waits for its "ready" line.
start_simulator() {
    local name=$1
    shift
    mkfifo "$WORK/$name.out"
    "$SIMULATOR" --address="$ADDRESS" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    SIM_PID=$!
    local line
    line=$(first_line_of "$WORK/$name.out")
    if [[ $line != ready ]]; then
        echo "the simulator did not get ready:"
        cat "$WORK/$name.err"
        exit 1
    fi
}

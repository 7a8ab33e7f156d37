# SPDX-License-Identifier: MIT
# Shared by scripts/demo and scripts/sim-shell: builds the client and the simulator, and runs
# a private dbus-daemon (data/test-bus.conf, on a socket in a temporary directory) with the
# simulator on it. Everything started here is stopped by its pid, and only that.

SIM_SESSION_DIR=""
SIM_SESSION_BUS_PID=""
SIM_SESSION_SIM_PID=""
SIM_SESSION_TIMEOUT=${SIM_SESSION_TIMEOUT:-20}

# build_tools REPO BUILD_DIR: configures BUILD_DIR once, then builds the two programs.
build_tools() {
    local repo=$1 build_dir=$2
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DPOOLBRIDGE_BUILD_TESTS=OFF -DPOOLBRIDGE_BUILD_BENCH=OFF >/dev/null
    fi
    cmake --build "$build_dir" --target poolbridge-cli poolbridge-sim
}

# tool_paths BUILD_DIR: sets POOLBRIDGE_CLI and POOLBRIDGE_SIM, failing when one is missing.
tool_paths() {
    local build_dir=$1
    POOLBRIDGE_CLI="$build_dir/tools/cli/poolbridge"
    POOLBRIDGE_SIM="$build_dir/tools/sim/poolbridge-sim"
    local program
    for program in "$POOLBRIDGE_CLI" "$POOLBRIDGE_SIM"; do
        if [ ! -x "$program" ]; then
            echo "missing $program: build first (or leave out --no-build)" >&2
            return 1
        fi
    done
}

# _wait_for_line FILE PATTERN PID: waits until FILE has a line matching PATTERN, while PID lives.
_wait_for_line() {
    local file=$1 pattern=$2 pid=$3
    local deadline=$((SECONDS + SIM_SESSION_TIMEOUT))
    until grep -q -- "$pattern" "$file" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.05
    done
}

# _wait_or_report FILE PATTERN PID LOG WHAT: _wait_for_line, and on failure "WHAT:" and LOG
# on standard error.
_wait_or_report() {
    local file=$1 pattern=$2 pid=$3 log=$4 what=$5
    if ! _wait_for_line "$file" "$pattern" "$pid"; then
        echo "$what:" >&2
        cat "$log" >&2
        return 1
    fi
}

# sim_session_start REPO SIM [SIM-OPTION...]: starts the bus and the simulator on it, and
# exports DBUS_SYSTEM_BUS_ADDRESS with the bus's address.
sim_session_start() {
    local repo=$1 sim=$2
    shift 2
    SIM_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/poolbridge-sim.XXXXXX")
    dbus-daemon --config-file="$repo/data/test-bus.conf" \
        --address="unix:path=$SIM_SESSION_DIR/bus" --nofork --nopidfile --print-address=1 \
        >"$SIM_SESSION_DIR/bus.address" 2>"$SIM_SESSION_DIR/bus.log" &
    SIM_SESSION_BUS_PID=$!
    _wait_or_report "$SIM_SESSION_DIR/bus.address" "^unix:" "$SIM_SESSION_BUS_PID" \
        "$SIM_SESSION_DIR/bus.log" "the private dbus-daemon did not start" || return 1
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$SIM_SESSION_DIR/bus.address")
    export DBUS_SYSTEM_BUS_ADDRESS

    "$sim" --address "$DBUS_SYSTEM_BUS_ADDRESS" "$@" \
        >"$SIM_SESSION_DIR/sim.out" 2>"$SIM_SESSION_DIR/sim.log" &
    SIM_SESSION_SIM_PID=$!
    _wait_or_report "$SIM_SESSION_DIR/sim.out" "^ready$" "$SIM_SESSION_SIM_PID" \
        "$SIM_SESSION_DIR/sim.log" "the simulator did not become ready"
}

_stop_pid() {
    local pid=$1
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}

# sim_session_stop: stops the simulator, then the bus, and removes the temporary directory.
sim_session_stop() {
    _stop_pid "$SIM_SESSION_SIM_PID"
    SIM_SESSION_SIM_PID=""
    _stop_pid "$SIM_SESSION_BUS_PID"
    SIM_SESSION_BUS_PID=""
    if [ -n "$SIM_SESSION_DIR" ] && [ -d "$SIM_SESSION_DIR" ]; then
        rm -rf -- "$SIM_SESSION_DIR"
    fi
    SIM_SESSION_DIR=""
}

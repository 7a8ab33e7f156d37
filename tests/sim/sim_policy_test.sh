#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed system bus policy data/org.storage.stratis1.conf, on a private bus that takes
# data/test-bus.conf and then the policy: root owns the name and calls every method; another
# user reads the configuration (GetManagedObjects, Introspect, Properties Get/GetAll) and
# nothing else.
#
# Usage: sim_policy_test.sh SIMULATOR BUS_CONFIG POLICY
# Exit status: 0 all passed, 1 a check failed, 77 skipped (not root, or a tool is missing).
set -u

readonly SIMULATOR=$1
readonly BUS_CONFIG=$2
readonly POLICY=$3
readonly MANAGER=/org/storage/stratis1

source "$(dirname "$0")/policy_bus.sh"
source "$(dirname "$0")/wire_checks.sh"
require_tools dbus-daemon busctl setpriv timeout

start_policy_bus

other_call() {
    as_other_user busctl --address="$ADDRESS" call org.storage.stratis1 "$@"
}

# Bounded, so that a simulator which wrongly gets the name cannot hold up the test.
check_contains "another user cannot own the daemon's name" "claiming the name" \
    "$(as_other_user timeout 5 "$SIMULATOR" --address="$ADDRESS")"

start_simulator sim
check_contains "root calls the daemon's methods" '"/org/storage/stratis1/1"' \
    "$(busctl --address="$ADDRESS" call org.storage.stratis1 $MANAGER \
        org.storage.stratis1.Manager CreatePool 's(bq)as' p false 0 1 /dev/a 2>&1)"

check_contains "another user reads GetManagedObjects" 'a{oa{sa{sv}}}' \
    "$(other_call $MANAGER org.freedesktop.DBus.ObjectManager GetManagedObjects)"
check_contains "another user reads a property" 'v s "1.0.6"' \
    "$(other_call $MANAGER org.freedesktop.DBus.Properties Get ss org.storage.stratis1.Manager Version)"
check_contains "another user reads all properties" 'a{sv} 7' \
    "$(other_call $MANAGER/1 org.freedesktop.DBus.Properties GetAll s org.storage.stratis1.pool)"
check_contains "another user introspects" '<interface name=\"org.storage.stratis1.pool\">' \
    "$(other_call $MANAGER/1 org.freedesktop.DBus.Introspectable Introspect)"
for refused in "$MANAGER org.storage.stratis1.Manager DestroyPool o $MANAGER/1" \
    "$MANAGER/1 org.storage.stratis1.pool CreateFilesystems as 1 fs" \
    "$MANAGER org.storage.stratis1.Manager ConfigureSimulator u 1"; do
    # shellcheck disable=SC2086 # the words of each refused call are its arguments
    check_contains "another user is refused: ${refused#* }" "Access denied" "$(other_call $refused)"
done
check_contains "the refused calls changed nothing" '"/org/storage/stratis1/1"' \
    "$(other_call $MANAGER org.freedesktop.DBus.ObjectManager GetManagedObjects)"

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"

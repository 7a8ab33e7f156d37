#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed system bus policy of the 2.x or 3.x daemon (data/org.storage.stratisN.conf) with
# poolbridge-sim --api N, on a private bus that takes data/test-bus.conf and then the policy:
# root owns the name and calls every method; another user reads the configuration
# (GetManagedObjects, Introspect, Properties Get/GetAll, in 2.x the FetchProperties sizes) and
# changes nothing.
#
# Usage: sim_generations_policy_test.sh SIMULATOR BUS_CONFIG POLICY API
# Exit status: 0 all passed, 1 a check failed, 77 skipped (not root, or a tool is missing).
set -u

readonly SIMULATOR=$1
readonly BUS_CONFIG=$2
readonly POLICY=$3
readonly API=$4
readonly NAME=org.storage.stratis$API
readonly MANAGER=/org/storage/stratis$API

source "$(dirname "$0")/policy_bus.sh"
source "$(dirname "$0")/wire_checks.sh"
require_tools dbus-daemon busctl setpriv timeout

if ((API == 2)); then suffix= create=('s(bq)as' p false 0 1 /dev/a)
else suffix=.r0 create=('s(bq)as(bs)(b(ss))' p false 0 1 /dev/a false "" false "" ""); fi

start_policy_bus

other_call() {
    as_other_user busctl --address="$ADDRESS" call "$NAME" "$@"
}

check_contains "another user cannot own the daemon's name" "claiming the name" \
    "$(as_other_user timeout 5 "$SIMULATOR" --api "$API" --address="$ADDRESS")"

start_simulator sim --api "$API"
check_contains "root calls the daemon's methods" "\"$MANAGER/0\"" \
    "$(busctl --address="$ADDRESS" call "$NAME" $MANAGER "$NAME.Manager$suffix" CreatePool \
        "${create[@]}" 2>&1)"
check_contains "another user reads GetManagedObjects" 'a{oa{sa{sv}}} 2' \
    "$(other_call $MANAGER org.freedesktop.DBus.ObjectManager GetManagedObjects)"
check_contains "another user reads a property" "v s \"$API." \
    "$(other_call $MANAGER org.freedesktop.DBus.Properties Get ss "$NAME.Manager$suffix" Version)"
check_contains "another user introspects" "<interface name=\\\"$NAME.pool$suffix\\\">" \
    "$(other_call $MANAGER/0 org.freedesktop.DBus.Introspectable Introspect)"
if ((API == 2)); then
    check_contains "another user reads the sizes through FetchProperties" '"TotalPhysicalSize" true s' \
        "$(other_call $MANAGER/0 $NAME.FetchProperties.r4 GetAllProperties)"
fi
for refused in "$MANAGER $NAME.Manager$suffix DestroyPool o $MANAGER/0" \
    "$MANAGER/0 $NAME.pool$suffix SetName s other" \
    "$MANAGER/0 $NAME.pool$suffix AddDataDevs as 1 /dev/b" \
    "$MANAGER/1 $NAME.blockdev$suffix SetUserInfo (bs) true rack"; do
    # shellcheck disable=SC2086 # the words of each refused call are its arguments
    check_contains "another user is refused: ${refused#* }" "Access denied" "$(other_call $refused)"
done
check_contains "the refused calls changed nothing" '"Name" s "p"' \
    "$(other_call $MANAGER/0 org.freedesktop.DBus.Properties GetAll s "$NAME.pool$suffix")"

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"

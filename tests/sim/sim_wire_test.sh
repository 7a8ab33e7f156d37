#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# poolbridge-sim as a client sees it on the wire: reply signatures and values, the managed
# objects' shape, properties, introspection, D-Bus errors, name replacement, the reply delay and
# a clean stop. Runs on a private bus in a temporary directory, never on the system bus.
#
# Usage: sim_wire_test.sh SIMULATOR BUS_CONFIG
# Exit status: 0 all passed, 1 a check failed, 77 a needed tool is missing (skipped).
set -u

readonly SIMULATOR=$1
readonly BUS_CONFIG=$2
readonly MANAGER=/org/storage/stratis1

source "$(dirname "$0")/wire_checks.sh"
require_tools dbus-daemon busctl dbus-send jq

bus() { busctl --address="$ADDRESS" "$@" 2>&1; }
call() { bus call org.storage.stratis1 "$@"; }
manager_call() { call "$MANAGER" org.storage.stratis1.Manager "$@"; }
pool_call() { call "$1" org.storage.stratis1.pool "${@:2}"; }
send() { dbus-send --bus="$ADDRESS" --print-reply --dest=org.storage.stratis1 "$@" 2>&1; }
managed_objects_json() { bus --json=short call org.storage.stratis1 "$MANAGER" \
    org.freedesktop.DBus.ObjectManager GetManagedObjects; }

# The property names and D-Bus types of one interface of one object, in reply order.
property_types() {
    jq -r --arg path "$1" --arg interface "$2" \
        '.data[0][$path][$interface] | to_entries | map("\(.key)=\(.value.type)") | join(",")'
}

start_bus "$BUS_CONFIG"
start_simulator first --device /dev/small=512MiB -v

# The daemon's methods: result value, return code and message.
check_eq "CreatePool answers (oao)qs with the pool, then its devices" \
    '(oao)qs "/org/storage/stratis1/1" 2 "/org/storage/stratis1/2" "/org/storage/stratis1/3" 0 "Ok"' \
    "$(manager_call CreatePool 's(bq)as' p1 false 0 2 /dev/a /dev/b)"
check_eq "CreatePool with a name in use: default value, code 2 and the name" \
    '(oao)qs "/" 0 2 "p1"' "$(manager_call CreatePool 's(bq)as' p1 true 0 1 /dev/c)"
check_eq "CreatePool with a device under 1 GiB" \
    '(oao)qs "/" 0 1 "/dev/small too small, minimum 1073741824 bytes"' \
    "$(manager_call CreatePool 's(bq)as' p2 false 0 1 /dev/small)"
check_match "CreatePool with a device of another pool" \
    '^\(oao\)qs "/" 0 1 "Device /dev/a already belongs to Stratis pool [0-9a-f]{32}"$' \
    "$(manager_call CreatePool 's(bq)as' p2 false 0 1 /dev/a)"
check_eq "CreateFilesystems answers a(os)qs" 'a(os)qs 1 "/org/storage/stratis1/4" "fs1" 0 "Ok"' \
    "$(pool_call $MANAGER/1 CreateFilesystems as 1 fs1)"
check_eq "CreateFilesystems with two names" 'a(os)qs 0 1 "only 1 filesystem per request allowed"' \
    "$(pool_call $MANAGER/1 CreateFilesystems as 2 a b)"
check_eq "AddCacheDevs answers aoqs" 'aoqs 1 "/org/storage/stratis1/5" 0 "Ok"' \
    "$(pool_call $MANAGER/1 AddCacheDevs as 1 /dev/c)"
check_eq "SnapshotFilesystem answers oqs" 'oqs "/org/storage/stratis1/6" 0 "Ok"' \
    "$(pool_call $MANAGER/1 SnapshotFilesystem os $MANAGER/4 snap)"
check_eq "DestroyFilesystems skips an unknown path" 'asqs 0 0 "Ok"' \
    "$(pool_call $MANAGER/1 DestroyFilesystems ao 1 $MANAGER/99)"
check_match "DestroyFilesystems answers the UUIDs destroyed" '^asqs 1 "[0-9a-f]{32}" 0 "Ok"$' \
    "$(pool_call $MANAGER/1 DestroyFilesystems ao 1 $MANAGER/6)"
check_eq "SetName to the same name" 'bqs false 0 "Ok"' "$(pool_call $MANAGER/1 SetName s p1)"
check_eq "filesystem SetName" 'bqs true 0 "Ok"' \
    "$(call $MANAGER/4 org.storage.stratis1.filesystem SetName s files)"
check_eq "block device SetUserInfo" 'bqs true 0 "Ok"' \
    "$(call $MANAGER/2 org.storage.stratis1.blockdev SetUserInfo s rack4)"
check_eq "DestroyPool of a pool with filesystems" 'bqs false 3 "filesystems remaining on pool"' \
    "$(manager_call DestroyPool o $MANAGER/1)"
check_eq "DestroyPool of the manager" 'bqs false 4 "no pool at object path /org/storage/stratis1"' \
    "$(manager_call DestroyPool o $MANAGER)"
check_eq "DestroyPool of an unknown path" 'bqs false 0 "Ok"' \
    "$(manager_call DestroyPool o $MANAGER/99)"
check_eq "ConfigureSimulator answers qs" 'qs 0 "Ok"' "$(manager_call ConfigureSimulator u 1)"
check_match "CreatePool fails at denominator 1" '^\(oao\)qs "/" 0 1 ' \
    "$(manager_call CreatePool 's(bq)as' p3 false 0 1 /dev/d)"
manager_call ConfigureSimulator u 0 >/dev/null

# The managed objects: the manager first, then every object with its interface and properties.
objects=$(managed_objects_json)
check_eq "GetManagedObjects answers a{oa{sa{sv}}}" 'a{oa{sa{sv}}}' "$(jq -r .type <<<"$objects")"
check_eq "GetManagedObjects lists the manager and every object" \
    "$MANAGER,$MANAGER/1,$MANAGER/2,$MANAGER/3,$MANAGER/4,$MANAGER/5" \
    "$(jq -r '.data[0] | keys_unsorted | join(",")' <<<"$objects")"
check_eq "the manager object has its interface and the standard ones, empty" \
    'org.storage.stratis1.Manager=1,org.freedesktop.DBus.Introspectable=0,org.freedesktop.DBus.Properties=0,org.freedesktop.DBus.ObjectManager=0' \
    "$(jq -r --arg m "$MANAGER" '.data[0][$m] | to_entries | map("\(.key)=\(.value | length)") | join(",")' <<<"$objects")"
check_eq "the manager's Version" '1.0.6' \
    "$(jq -r --arg m "$MANAGER" '.data[0][$m]["org.storage.stratis1.Manager"].Version.data' <<<"$objects")"
check_eq "pool properties and types" \
    'Name=s,Uuid=s,TotalPhysicalSize=s,TotalPhysicalUsed=s,State=q,ExtendState=q,SpaceState=q' \
    "$(property_types $MANAGER/1 org.storage.stratis1.pool <<<"$objects")"
check_eq "block device properties and types" \
    'Devnode=s,Uuid=s,Pool=o,Tier=q,TotalPhysicalSize=s,State=q,HardwareInfo=s,UserInfo=s,InitializationTime=t' \
    "$(property_types $MANAGER/2 org.storage.stratis1.blockdev <<<"$objects")"
check_eq "filesystem properties and types" 'Name=s,Uuid=s,Pool=o,Devnode=s,Used=s,Created=s' \
    "$(property_types $MANAGER/4 org.storage.stratis1.filesystem <<<"$objects")"
check_eq "block device size, pool, tier and user info" "2097152 $MANAGER/1 1 rack4" \
    "$(jq -r '.data[0] as $o | [$o["/org/storage/stratis1/2"]["org.storage.stratis1.blockdev"].TotalPhysicalSize.data, $o["/org/storage/stratis1/2"]["org.storage.stratis1.blockdev"].Pool.data, $o["/org/storage/stratis1/5"]["org.storage.stratis1.blockdev"].Tier.data, $o["/org/storage/stratis1/2"]["org.storage.stratis1.blockdev"].UserInfo.data] | join(" ")' <<<"$objects")"

# Properties Get and GetAll; Set is refused.
check_eq "Properties Get of Version" 'v s "1.0.6"' \
    "$(call $MANAGER org.freedesktop.DBus.Properties Get ss org.storage.stratis1.Manager Version)"
check_match "Properties GetAll of a filesystem" \
    '^a\{sv\} 6 "Name" s "files" "Uuid" s "[0-9a-f]{32}" "Pool" o "/org/storage/stratis1/1" "Devnode" s "/stratis/p1/files" "Used" s "[0-9]+" "Created" s "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"$' \
    "$(call $MANAGER/4 org.freedesktop.DBus.Properties GetAll s org.storage.stratis1.filesystem)"
check_contains "Properties Set is refused as read-only" \
    'Error org.freedesktop.DBus.Error.PropertyReadOnly' \
    "$(send $MANAGER/1 org.freedesktop.DBus.Properties.Set string:org.storage.stratis1.pool \
        string:Name variant:string:other)"

# D-Bus errors for calls that do not fit.
check_contains "a call to an unknown object" 'Error org.freedesktop.DBus.Error.UnknownMethod' \
    "$(send $MANAGER/99 org.storage.stratis1.pool.SetName string:x)"
check_contains "introspection of an unknown object" \
    'Error org.freedesktop.DBus.Error.UnknownMethod: Object path /org/storage/stratis1/99 does not exist' \
    "$(send $MANAGER/99 org.freedesktop.DBus.Introspectable.Introspect)"
check_contains "a method that the object's interface lacks" \
    'Error org.freedesktop.DBus.Error.UnknownMethod' \
    "$(send $MANAGER/4 org.storage.stratis1.pool.SetName string:x)"
check_contains "too few arguments" 'Error org.freedesktop.DBus.Error.InvalidArgs: Not enough arguments' \
    "$(send $MANAGER org.storage.stratis1.Manager.CreatePool string:x)"
check_contains "an argument of the wrong type" \
    'Error org.freedesktop.DBus.Error.InvalidArgs: Invalid argument 0' \
    "$(send $MANAGER org.storage.stratis1.Manager.DestroyPool string:/x)"

# Introspection: interfaces with argument names, and the child objects of the manager.
xml=$(bus --xml-interface introspect org.storage.stratis1 $MANAGER)
check_contains "the manager introspects its interface" '<interface name="org.storage.stratis1.Manager">' "$xml"
check_contains "the manager introspects the object manager" '<interface name="org.freedesktop.DBus.ObjectManager">' "$xml"
check_contains "introspection names the arguments" '<arg type="(oao)" name="result" direction="out"/>' "$xml"
check_contains "the manager introspects its objects" '<node name="5"/>' "$xml"
xml=$(bus --xml-interface introspect org.storage.stratis1 $MANAGER/1)
check_contains "a pool introspects its interface" '<interface name="org.storage.stratis1.pool">' "$xml"
if [[ $xml == *org.storage.stratis1.Manager* ]]; then fail "a pool carries the manager interface"; fi

check_contains "-v logs each call" \
    "call from" "$(cat "$WORK/first.err")"
check_contains "-v logs each result" \
    "CreatePool answered return code 2: p1" "$(cat "$WORK/first.err")"

# A second simulator replaces the first, which stops cleanly; every reply then comes late.
first_pid=$SIM_PID
start_simulator second --delay-ms 300 --ready-fd 3 --populate 2:3:2 3>"$WORK/second.ready"
wait "$first_pid"
check_eq "the replaced simulator stops with status 0" 0 $?
check_contains "the replaced simulator says why it stops" "went to another owner" \
    "$(cat "$WORK/first.err")"
check_eq "--ready-fd receives the ready line" ready "$(cat "$WORK/second.ready")"
started=$(date +%s%N)
objects=$(managed_objects_json)
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
if ((elapsed_ms >= 300)); then pass "--delay-ms 300 delays the reply (${elapsed_ms} ms)"
else fail "--delay-ms 300 delays the reply" "answered after ${elapsed_ms} ms"; fi
check_eq "--populate 2:3:2 makes 2 x (1 + 3 + 2) objects besides the manager" 13 \
    "$(jq -r '.data[0] | length' <<<"$objects")"
check_eq "--populate numbers pool after pool" "pool2 fs3" \
    "$(jq -r '.data[0] as $o | [$o["/org/storage/stratis1/7"]["org.storage.stratis1.pool"].Name.data, $o["/org/storage/stratis1/12"]["org.storage.stratis1.filesystem"].Name.data] | join(" ")' <<<"$objects")"
check_contains "a client that waits less than the delay times out" "timed out" \
    "$(bus --timeout=0.1 call org.storage.stratis1 $MANAGER org.freedesktop.DBus.Properties Get ss \
        org.storage.stratis1.Manager Version)"

kill -TERM "$SIM_PID"
wait "$SIM_PID"
check_eq "SIGTERM stops the simulator with status 0" 0 $?
SIM_PID=

# The largest population, all block devices (the biggest objects), fits in one reply that the
# bus accepts: the simulator answers and keeps its connection.
start_simulator largest --populate 1:0:59999
check_eq "--populate at its limit answers GetManagedObjects" 60001 \
    "$(managed_objects_json | jq -r '.data[0] | length')"
check_eq "--populate at its limit keeps the simulator on the bus" 'v s "1.0.6"' \
    "$(call $MANAGER org.freedesktop.DBus.Properties Get ss org.storage.stratis1.Manager Version)"

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"

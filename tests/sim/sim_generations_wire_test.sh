#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# poolbridge-sim --api N on the wire: for 2 and 3, every daemon method's reply shape and values
# as the 2.4.4 and 3.8.6 daemons answer, the interfaces and properties of each object in
# GetManagedObjects, the 2.x FetchProperties sizes and introspection; for every generation, the
# change signals, a device with a foreign signature and a device that fails.
#
# Usage: sim_generations_wire_test.sh SIMULATOR BUS_CONFIG API
# Exit status: 0 all passed, 1 a check failed, 77 a needed tool is missing (skipped).
set -u

readonly SIMULATOR=$1
readonly BUS_CONFIG=$2
readonly API=$3
readonly NAME=org.storage.stratis$API
readonly MANAGER=/org/storage/stratis$API

source "$(dirname "$0")/wire_checks.sh"
require_tools dbus-daemon busctl dbus-send dbus-monitor jq

# The interface each operation goes through: 1.x's only one, 2.x's base, 3.x's r0.
case $API in
1) suffix= first=1 ;;
2) suffix= first=0 ;;
3) suffix=.r0 first=0 ;;
esac
MANAGER_IF=$NAME.Manager$suffix
POOL_IF=$NAME.pool$suffix
FS_IF=$NAME.filesystem$suffix

bus() { busctl --address="$ADDRESS" "$@" 2>&1; }
call() { bus call "$NAME" "$@"; }
manager_call() { call "$MANAGER" "$MANAGER_IF" "$@"; }
pool_call() { call "$1" "$POOL_IF" "${@:2}"; }
managed_objects_json() { bus --json=short call "$NAME" "$MANAGER" \
    org.freedesktop.DBus.ObjectManager GetManagedObjects; }
object() { echo "$MANAGER/$((first + $1))"; }
later() { object $(($1 + 2)); }
# CreatePool with no redundancy, and in 3.x no key and no Clevis.
create_pool() {
    local name=$1
    shift
    case $API in
    1) manager_call CreatePool 's(bq)as' "$name" false 0 $# "$@" | sed 's/^(oao)qs/&/' ;;
    2) manager_call CreatePool 's(bq)as' "$name" false 0 $# "$@" ;;
    3) manager_call CreatePool 's(bq)as(bs)(b(ss))' "$name" false 0 $# "$@" false "" false "" "" ;;
    esac
}
create_filesystem() {
    if ((API == 3)); then pool_call "$1" CreateFilesystems 'a(s(bs))' 1 "$2" false ""
    else pool_call "$1" CreateFilesystems as 1 "$2"; fi
}

start_bus "$BUS_CONFIG"
dbus-monitor --address "$ADDRESS" "type='signal',sender='$NAME'" >"$WORK/signals" 2>&1 &
MONITOR_PID=$!
trap 'kill $MONITOR_PID 2>/dev/null; cleanup' EXIT
start_simulator sim --api "$API" --device /dev/small=512MiB --device /dev/fs=1GiB,signature=xfs \
    --fail-device /dev/sick=missing

check_contains "the generation's bus name and Version" "v s \"$API." \
    "$(call "$MANAGER" org.freedesktop.DBus.Properties Get ss "$MANAGER_IF" Version)"

pool=$(object 0)
if ((API == 1)); then
    check_contains "CreatePool numbers from 1" "\"$pool\" 2 \"$(object 1)\" \"$(object 2)\" 0 \"Ok\"" \
        "$(create_pool p1 /dev/a /dev/sick)"
    check_eq "a device with a foreign signature is refused as in use" \
        '(oao)qs "/" 0 1 "Device /dev/fs has an existing signature xfs"' "$(create_pool p2 /dev/fs)"
else
    check_eq "CreatePool answers (b(oao))qs, numbering from 0" \
        "(b(oao))qs true \"$pool\" 2 \"$(object 1)\" \"$(object 2)\" 0 \"Ok\"" \
        "$(create_pool p1 /dev/a /dev/sick)"
    check_eq "CreatePool of the same pool again changes nothing" '(b(oao))qs false "/" 0 0 "Ok"' \
        "$(create_pool p1 /dev/sick /dev/a)"
    check_match "CreatePool of the name with other devices is refused" \
        '^\(b\(oao\)\)qs false "/" 0 1 ".*There was a difference in the blockdevs.*/dev/b which does not exist in the current pool.*/dev/sick which was not requested by the input"$' \
        "$(create_pool p1 /dev/a /dev/b)"
    check_match "a device with a foreign signature is refused as in use" \
        '^\(b\(oao\)\)qs false "/" 0 1 "(Engine error: )?udev information indicates that device /dev/fs is a block device which appears to be owned"$' \
        "$(create_pool p2 /dev/fs)"
    check_match "a device under 1 GiB" \
        'Device /dev/small is 536870912 bytes which is smaller than the minimum required size for a Stratis blockdev, 1073741824 bytes"$' \
        "$(create_pool p2 /dev/small)"
    check_match "a device of another pool, with the pool's UUID in 8-4-4-4-12 form" \
        'devices \(/dev/a\) appear to belong to Stratis pool with UUID [0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"$' \
        "$(create_pool p2 /dev/a)"

    if ((API == 2)); then
        check_match "r1 CreatePool refuses a key, which the simulator does not simulate" \
            '^\(b\(oao\)\)qs false "/" 0 1 "poolbridge-sim does not simulate encryption' \
            "$(call "$MANAGER" $NAME.Manager.r1 CreatePool 's(bq)as(bs)' p3 false 0 1 /dev/e true key)"
        check_match "r4 CreatePool with no key and no Clevis" '^\(b\(oao\)\)qs true ' \
            "$(call "$MANAGER" $NAME.Manager.r4 CreatePool 's(bq)as(bs)(b(ss))' p3 false 0 1 /dev/e false "" false "" "")"
    else
        check_match "r5 CreatePool has no redundancy" '^\(b\(oao\)\)qs true ' \
            "$(call "$MANAGER" $NAME.Manager.r5 CreatePool 'sas(bs)(b(ss))' p3 1 /dev/e false "" false "" "")"
        check_match "r8 CreatePool refuses a token slot key" \
            '^\(b\(oao\)\)qs false "/" 0 1 "poolbridge-sim does not simulate encryption' \
            "$(call "$MANAGER" $NAME.Manager.r8 CreatePool 'sasa((bu)s)a((bu)ss)(bt)(bs)(bb)' p4 1 /dev/f 1 true 0 key 0 false 0 false "" false false)"
    fi
    check_match "DestroyPool answers the destroyed pool's UUID" '^\(bs\)qs true "[0-9a-f]{32}" 0 "Ok"$' \
        "$(manager_call DestroyPool o "$(object 3)")"
    # The pool made and destroyed above took objects 3 and 4.
    fs=$(later 3)
    check_eq "CreateFilesystems answers (ba(os))qs" "(ba(os))qs true 1 \"$fs\" \"fs1\" 0 \"Ok\"" \
        "$(create_filesystem "$pool" fs1)"
    check_eq "CreateFilesystems of a name in use changes nothing" '(ba(os))qs false 0 0 "Ok"' \
        "$(create_filesystem "$pool" fs1)"
    if ((API == 3)); then
        check_match "a filesystem of another size under a name in use is refused" \
            '^\(ba\(os\)\)qs false 0 1 "Size 2097152 sectors of filesystem fs1 to be created conflicts with size 2147483648 sectors for existing filesystem"$' \
            "$(pool_call "$pool" CreateFilesystems 'a(s(bs))' 1 fs1 true 1073741824)"
        check_eq "r6 takes a size limit too" "(ba(os))qs true 1 \"$(later 4)\" \"big\" 0 \"Ok\"" \
            "$(call "$pool" $NAME.pool.r6 CreateFilesystems 'a(s(bs)(bs))' 1 big true 1073741824 false "")"
        check_match "AddCacheDevs without a cache is refused" \
            '^\(bao\)qs false 0 1 "No cache has been initialized for pool with UUID [-0-9a-f]{36} and name p1; it is therefore impossible to add additional devices to the cache"$' \
            "$(pool_call "$pool" AddCacheDevs as 1 /dev/c)"
        check_eq "InitCache makes the cache" "(bao)qs true 1 \"$(later 5)\" 0 \"Ok\"" \
            "$(pool_call "$pool" InitCache as 1 /dev/c)"
        check_eq "InitCache of the same devices again changes nothing" '(bao)qs false 0 0 "Ok"' \
            "$(pool_call "$pool" InitCache as 1 /dev/c)"
        snapshot=$(later 6) busy_code=1 unknown_code=1
    else
        check_eq "the base AddCacheDevs makes the cache" "(bao)qs true 1 \"$(later 4)\" 0 \"Ok\"" \
            "$(pool_call "$pool" AddCacheDevs as 1 /dev/c)"
        check_eq "r1 InitCache of the same devices again changes nothing" '(bao)qs false 0 0 "Ok"' \
            "$(call "$pool" $NAME.pool.r1 InitCache as 1 /dev/c)"
        snapshot=$(later 5) busy_code=3 unknown_code=5
    fi
    check_eq "AddDataDevs of a device already in the pool changes nothing" '(bao)qs false 0 0 "Ok"' \
        "$(pool_call "$pool" AddDataDevs as 1 /dev/a)"
    check_match "AddDataDevs of a cache device is refused" \
        'in use by this pool which has UUID .*, but in the cache tier not the data tier"$' \
        "$(pool_call "$pool" AddDataDevs as 1 /dev/c)"
    check_eq "SnapshotFilesystem answers (bo)qs" "(bo)qs true \"$snapshot\" 0 \"Ok\"" \
        "$(pool_call "$pool" SnapshotFilesystem os "$fs" snap)"
    check_eq "SnapshotFilesystem to a name in use changes nothing" '(bo)qs false "/" 0 "Ok"' \
        "$(pool_call "$pool" SnapshotFilesystem os "$fs" snap)"
    check_eq "SnapshotFilesystem of an unknown origin" \
        "(bo)qs false \"/\" $unknown_code \"no data for object path $MANAGER/99\"" \
        "$(pool_call "$pool" SnapshotFilesystem os "$MANAGER/99" other)"
    check_match "SetName answers the UUID" '^\(bs\)qs true "[0-9a-f]{32}" 0 "Ok"$' \
        "$(pool_call "$pool" SetName s p9)"
    check_eq "SetName to the same name answers the nil UUID" \
        '(bs)qs false "00000000000000000000000000000000" 0 "Ok"' "$(pool_call "$pool" SetName s p9)"
    check_match "DestroyFilesystems answers (bas)qs" '^\(bas\)qs true 1 "[0-9a-f]{32}" 0 "Ok"$' \
        "$(pool_call "$pool" DestroyFilesystems ao 1 "$snapshot")"
    check_eq "DestroyFilesystems of nothing known is still carried out" '(bas)qs true 0 0 "Ok"' \
        "$(pool_call "$pool" DestroyFilesystems ao 1 "$MANAGER/99")"
    check_match "DestroyPool of a pool with filesystems" \
        "^\\(bs\\)qs false \"0{32}\" $busy_code \"(Engine error: )?filesystems remaining on pool\"\$" \
        "$(manager_call DestroyPool o "$pool")"
    check_eq "DestroyPool of the manager changes nothing" \
        '(bs)qs false "00000000000000000000000000000000" 0 "Ok"' "$(manager_call DestroyPool o "$MANAGER")"
    check_eq "filesystem SetName" "(bs)qs true" \
        "$(call "$fs" "$FS_IF" SetName s files | cut -d' ' -f1-2)"

    objects=$(managed_objects_json)
    check_eq "GetManagedObjects lists no manager, only the objects" \
        "$(for n in 0 1 2 $(seq 3 $((API == 3 ? 5 : 4))); do if ((n < 3)); then echo -n "$(object "$n"),"; else echo -n "$(later "$n"),"; fi; done | sed 's/,$//')" \
        "$(jq -r '.data[0] | keys_unsorted | join(",")' <<<"$objects")"
    interfaces() { jq -r --arg p "$1" '.data[0][$p] | keys_unsorted | join(",")' <<<"$objects"; }
    props() { jq -r --arg p "$1" --arg i "$2" '.data[0][$p][$i] | to_entries | map("\(.key)=\(.value.type)") | join(",")' <<<"$objects"; }
    if ((API == 2)); then
        fetch=$NAME.FetchProperties
        check_eq "a 2.x pool has the base, r1, r3, r4 and the FetchProperties interfaces" \
            "$NAME.pool,$NAME.pool.r1,$NAME.pool.r3,$NAME.pool.r4,$fetch,$fetch.r1,$fetch.r2,$fetch.r3,$fetch.r4" \
            "$(interfaces "$pool")"
        check_eq "2.x pool properties: no sizes" 'Name=s,Uuid=s' "$(props "$pool" $NAME.pool)"
        check_eq "2.x FetchProperties are listed empty" 0 \
            "$(jq -r --arg p "$pool" --arg i "$fetch" '.data[0][$p][$i] | length' <<<"$objects")"
        check_eq "2.x filesystem properties" 'Devnode=s,Name=s,Pool=o,Uuid=s,Created=s' \
            "$(props "$fs" $NAME.filesystem)"
        check_eq "2.x block device properties" \
            'Devnode=s,HardwareInfo=(bs),InitializationTime=t,Pool=o,Tier=q,UserInfo=(bs),Uuid=s,PhysicalPath=s' \
            "$(props "$(object 1)" $NAME.blockdev.r2)"
        check_eq "2.x devnodes are under /dev/stratis" "/dev/stratis/p9/files" \
            "$(jq -r --arg p "$fs" '.data[0][$p]["org.storage.stratis2.filesystem"].Devnode.data' <<<"$objects")"
        check_eq "FetchProperties GetProperties: sizes in bytes, unknown keys left out" \
            'a{s(bv)} 1 "TotalPhysicalSize" true s "2147483648"' \
            "$(call "$pool" $fetch GetProperties as 2 TotalPhysicalSize Nonsense)"
        check_eq "FetchProperties GetAllProperties of a pool: size and used, with metadata" \
            'a{s(bv)} 2 "TotalPhysicalSize" true s "2147483648" "TotalPhysicalUsed" true s "614465536"' \
            "$(call "$pool" $fetch GetAllProperties)"
        check_eq "FetchProperties r1 of a pool adds HasCache and KeyDescription" \
            'a{s(bv)} 2 "HasCache" true b true "KeyDescription" true (bs) false ""' \
            "$(call "$pool" $fetch.r1 GetProperties as 2 HasCache KeyDescription)"
        check_eq "FetchProperties of a filesystem and a block device" \
            'a{s(bv)} 1 "Used" true s "572522496" a{s(bv)} 1 "TotalPhysicalSize" true s "1073741824"' \
            "$(call "$fs" $fetch GetAllProperties) $(call "$(object 1)" $fetch.r4 GetAllProperties)"
    else
        check_eq "a 3.x object has r0 to r8" \
            "$(for r in 0 1 2 3 4 5 6 7 8; do echo -n "$NAME.pool.r$r,"; done | sed 's/,$//')" \
            "$(interfaces "$pool")"
        check_eq "3.x r0 pool properties" \
            'Name=s,Uuid=s,Encrypted=b,AvailableActions=s,KeyDescription=(b(bs)),ClevisInfo=(b(b(ss))),HasCache=b,AllocatedSize=s,TotalPhysicalUsed=(bs),TotalPhysicalSize=s' \
            "$(props "$pool" $NAME.pool.r0)"
        check_eq "3.x r8 pool properties" \
            'Name=s,Uuid=s,Encrypted=b,AvailableActions=s,KeyDescriptions=v,ClevisInfos=v,HasCache=b,AllocatedSize=s,TotalPhysicalUsed=(bs),TotalPhysicalSize=s,FsLimit=t,Overprovisioning=b,NoAllocSpace=b,MetadataVersion=t,FreeTokenSlots=(by),VolumeKeyLoaded=v' \
            "$(props "$pool" $NAME.pool.r8)"
        check_eq "3.x sizes in bytes, used space with metadata and two filesystems" \
            '2147483648 true 1186988032' \
            "$(jq -r --arg p "$pool" '.data[0][$p]["org.storage.stratis3.pool.r0"] | "\(.TotalPhysicalSize.data) \(.TotalPhysicalUsed.data | join(" "))"' <<<"$objects")"
        check_eq "3.x r7 filesystem properties" \
            'Created=s,Devnode=s,Name=s,Pool=o,Size=s,Used=(bs),Uuid=s,SizeLimit=(bs),Origin=(bs),MergeScheduled=b' \
            "$(props "$fs" $NAME.filesystem.r7)"
        check_eq "3.x r3 block device properties" \
            'Devnode=s,HardwareInfo=(bs),InitializationTime=t,Pool=o,Tier=q,UserInfo=(bs),Uuid=s,PhysicalPath=s,TotalPhysicalSize=s,NewPhysicalSize=(bs)' \
            "$(props "$(object 1)" $NAME.blockdev.r3)"
        check_eq "every revision carries its own copy of a renamed pool's name" "p9 p9" \
            "$(jq -r --arg p "$pool" '.data[0][$p] | "\(.["org.storage.stratis3.pool.r0"].Name.data) \(.["org.storage.stratis3.pool.r8"].Name.data)"' <<<"$objects")"
        check_contains "3.x has no ConfigureSimulator" 'Unknown method ConfigureSimulator' \
            "$(manager_call ConfigureSimulator u 1)"
    fi
    check_contains "a call to an unknown object gets dbus-rs's default reply" \
        'org.freedesktop.DBus.Error.UnknownMethod: Path, Interface, or Method does not exist' \
        "$(dbus-send --bus="$ADDRESS" --print-reply --dest="$NAME" "$MANAGER/99" \
            org.freedesktop.DBus.Introspectable.Introspect 2>&1)"
    xml=$(bus --xml-interface introspect "$NAME" "$pool")
    check_contains "a constant property is annotated const" \
        '<property name="Uuid" type="s" access="read">
   <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="const"/>' "$xml"
    xml=$(bus --xml-interface introspect "$NAME" "$fs")
    check_contains "a filesystem's Devnode is annotated invalidates" \
        '<property name="Devnode" type="s" access="read">
   <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="invalidates"/>' "$xml"
fi

# Every generation: a rename is signalled, a failing device can be seen changing state.
call "$pool" "$POOL_IF" SetName s renamed >/dev/null
if ((API == 1)); then
    check_eq "the failing device is Missing once in the pool" 'q 0' \
        "$(call "$(object 2)" org.freedesktop.DBus.Properties Get ss $NAME.blockdev State | sed 's/^v //')"
    check_eq "the simulator's control sets a device Bad" 'b true' \
        "$(call "$MANAGER" org.poolbridge.Simulator SetBlockDevState ss /dev/a bad)"
    check_eq "the new state is reported" 'q 1' \
        "$(call "$(object 1)" org.freedesktop.DBus.Properties Get ss $NAME.blockdev State | sed 's/^v //')"
    check_eq "the same state again is no change" 'b false' \
        "$(call "$MANAGER" org.poolbridge.Simulator SetBlockDevState ss /dev/a bad)"
    check_contains "the control refuses an unknown state" 'Unknown state "broken"' \
        "$(call "$MANAGER" org.poolbridge.Simulator SetBlockDevState ss /dev/a broken)"
    check_contains "the control refuses a device in no pool" 'No block device holds /dev/zzz' \
        "$(call "$MANAGER" org.poolbridge.Simulator SetBlockDevState ss /dev/zzz bad)"
    xml=$(bus --xml-interface introspect "$NAME" "$pool")
    check_contains "1.x properties that are not signalled say so" \
        '<property name="Uuid" type="s" access="read">
   <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>' "$xml"
fi
# The signals arrive before the replies that follow them; one more call flushes the monitor.
call "$MANAGER" org.freedesktop.DBus.Properties Get ss "$MANAGER_IF" Version >/dev/null
sleep 0.3
signals=$(tr -s ' \n' ' ' <"$WORK/signals")
rename_signal="member=PropertiesChanged string \"$POOL_IF\" array [ dict entry( string \"Name\" variant string \"renamed\" )"
check_contains "a rename sends PropertiesChanged with the new Name" "$rename_signal" "$signals"
if ((API == 1)); then
    check_contains "a state change sends PropertiesChanged with the State" \
        "string \"$NAME.blockdev\" array [ dict entry( string \"State\" variant uint16 1 )" "$signals"
    if [[ $signals == *InterfacesAdded* ]]; then fail "1.x sends no InterfacesAdded"
    else pass "1.x sends no InterfacesAdded"; fi
else
    check_contains "a rename invalidates the filesystems' Devnode" \
        "string \"$FS_IF\" array [ ] array [ string \"Devnode\" ]" "$signals"
    check_contains "a new pool is announced with InterfacesAdded" \
        "member=InterfacesAdded object path \"$pool\"" "$signals"
    check_contains "a destroyed filesystem is announced with InterfacesRemoved" \
        "member=InterfacesRemoved object path \"$snapshot\"" "$signals"
fi

# The largest population of the generation, of its biggest objects, fits in one reply that the
# bus accepts: the simulator answers and keeps its connection.
if ((API != 1)); then
    kill -TERM "$SIM_PID"
    wait "$SIM_PID"
    if ((API == 2)); then largest=1:0:19999 over=1:0:20000; else largest=3000:0:1 over=3001:0:1; fi
    start_simulator largest --api "$API" --populate "$largest"
    check_eq "--populate $largest, the most API $API allows, answers GetManagedObjects" \
        $((API == 2 ? 20000 : 6000)) "$(managed_objects_json | jq -r '.data[0] | length')"
    check_contains "--populate at the limit keeps the simulator on the bus" "v s \"$API." \
        "$(call "$MANAGER" org.freedesktop.DBus.Properties Get ss "$MANAGER_IF" Version)"
    check_contains "--populate past the limit is refused" "at most" \
        "$("$SIMULATOR" --api "$API" --populate "$over" 2>&1)"
fi

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"

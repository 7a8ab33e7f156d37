#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and builds a host against it twice: with pkg-config
# and with find_package. Both hosts must run against a private bus, and the library must
# export exactly its two functions and the second interface's type information.
set -euo pipefail
build_dir=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
bus_pid=""
cleanup() {
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
inc=include/poolbridge-1
for f in lib/libpoolbridge.so lib/libhostcore.so lib/libpoolbridge_common.a \
         $inc/poolbridge/poolbridge.h $inc/common/Error.h $inc/common/SafeAssert.h \
         $inc/hostcore/ErrorReader.h \
         lib/pkgconfig/poolbridge.pc lib/cmake/poolbridge/poolbridgeConfig.cmake; do
    [ -e "$prefix/$f" ] || { echo "missing from the install tree: $f"; exit 1; }
done
# The client's and the simulator's manual pages and completion, and the policy as an example.
if [ -x "$prefix/bin/poolbridge" ]; then
    for f in share/man/man1/poolbridge.1.gz share/man/man3/libpoolbridge.3.gz \
             share/bash-completion/completions/poolbridge share/zsh/vendor-completions/_poolbridge \
             share/fish/vendor_completions.d/poolbridge.fish share/doc/poolbridge/cli.md; do
        [ -e "$prefix/$f" ] || { echo "missing from the install tree: $f"; exit 1; }
    done
fi
if [ -x "$prefix/bin/poolbridge-sim" ]; then
    for f in share/man/man1/poolbridge-sim.1.gz share/doc/poolbridge/org.storage.stratis1.conf \
             share/doc/poolbridge/org.storage.stratis3.conf; do
        [ -e "$prefix/$f" ] || { echo "missing from the install tree: $f"; exit 1; }
    done
    [ ! -e "$prefix/share/dbus-1" ] || { echo "a bus policy is installed to share/dbus-1"; exit 1; }
fi
# Nothing outside the project's include folder, and none of the facility's internals.
strays=$(cd "$prefix/include" && find . -mindepth 1 -maxdepth 1 ! -name poolbridge-1)
internals=$(cd "$prefix/$inc" && find . -name 'Stack*' -o -name 'Debugger*' -o -name 'SafeAssertSettings.h' \
    -o -name 'SafeAssertStackText.h' -o -name 'ModulePath.h' -o -name 'ErrnoKeeper.h' -o -path '*/impl*')
if [ -n "$strays$internals" ]; then
    echo "unexpected headers in the install tree:"; echo "$strays$internals"; exit 1
fi
# Every installed header compiles on its own against the installed folder alone.
while IFS= read -r header; do
    printf '#include <%s>\n' "$header" >"$work/one_header.cpp"
    g++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/$inc" "$work/one_header.cpp" ||
        { echo "installed header $header does not compile on its own"; exit 1; }
done < <(cd "$prefix/$inc" && find . -name '*.h' | sed 's|^\./||' | sort)
# Installed programs and libraries carry no RPATH or RUNPATH.
for f in "$prefix"/bin/* "$prefix"/lib/lib*.so; do
    [ -e "$f" ] || continue
    if readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)' >/dev/null; then
        echo "$f carries a run path:"; readelf -d "$f" | grep -E 'RPATH|RUNPATH'; exit 1
    fi
done
soname=$(objdump -p "$prefix/lib/libpoolbridge.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libpoolbridge.so.1" ] || { echo "unexpected SONAME $soname"; exit 1; }

exports=$(nm -D --defined-only "$prefix/lib/libpoolbridge.so" | awk '$2 == "T" {print $3}' | sort)
expected=$(printf '%s\n' \
    '_ZN7DuravOd13StratisClient6CreateERSt10shared_ptrIS0_E@@POOLBRIDGE_1' \
    '_ZN7DuravOd18ConvertStratisUuidERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE@@POOLBRIDGE_1' | sort)
# The second interface adds only its type information, in a version node of its own.
type_info=$(nm -D --defined-only "$prefix/lib/libpoolbridge.so" | awk '$2 == "V" {print $3}' | sort)
expected_type_info=$(printf '%s\n' \
    '_ZTIN7DuravOd23StratisClientExtensionsE@@POOLBRIDGE_1.1' \
    '_ZTSN7DuravOd23StratisClientExtensionsE@@POOLBRIDGE_1.1' | sort)
nodes=$(nm -D --defined-only "$prefix/lib/libpoolbridge.so" | awk '$2 == "A" {print $3}' | sort)
expected_nodes=$(printf '%s\n' POOLBRIDGE_1 POOLBRIDGE_1.1 | sort)
others=$(nm -D --defined-only "$prefix/lib/libpoolbridge.so" | awk '$2 != "T" && $2 != "A" && $2 != "V"')
if [ "$exports" != "$expected" ] || [ "$type_info" != "$expected_type_info" ] ||
   [ "$nodes" != "$expected_nodes" ] || [ -n "$others" ]; then
    echo "libpoolbridge.so exports other than its interface:"
    echo "$exports"; echo "$type_info"; echo "$nodes"; echo "$others"; exit 1
fi
hostcore_exports=$(nm -D --defined-only "$prefix/lib/libhostcore.so" | awk '$2 != "A" {print $2, $3}' | sort)
hostcore_expected=$(printf 'T %s@@HOSTCORE_1\n' \
    _ZN6Common11FindInChainERKNS_5ErrorEj _ZN6Common13ErrorCodeNameEj \
    _ZN6Common13ErrorIntFieldEPKNS_9ErrorInfoEPKc _ZN6Common14DescribeRecordB5cxx11EPKNS_9ErrorInfoE \
    _ZN6Common14ErrorTextFieldEPKNS_9ErrorInfoEPKc _ZN6Common15ErrorFieldNamesEPKNS_9ErrorInfoE \
    _ZNK6Common5Error8DescribeB5cxx11Ev
    printf 'V %s@@HOSTCORE_1\n' _ZTIN6Common5ErrorE _ZTSN6Common5ErrorE _ZTVN6Common5ErrorE)
hostcore_expected=$(sort <<<"$hostcore_expected")
if [ "$hostcore_exports" != "$hostcore_expected" ]; then
    echo "libhostcore.so exports other than its interface:"
    diff <(echo "$hostcore_expected") <(echo "$hostcore_exports"); exit 1
fi

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$repo/examples/host.cpp" -o "$work/host_pkgconfig" \
    $(pkg-config --cflags --libs poolbridge) -Wl,-rpath,"$prefix/lib"
# The README's sample compiles against the install tree as it stands there.
sed -n '/^## Using the library from a host/,/^```$/p' "$repo/README.md" | sed '1,/^```cpp$/d;/^```$/d' \
    >"$work/readme_sample.cpp"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$work/readme_sample.cpp" -o "$work/readme_sample" \
    $(pkg-config --cflags --libs poolbridge)
# A host of the second interface, and one written against the first interface's header alone,
# which binds to nothing of the new version node.
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$repo/examples/extensions_host.cpp" -o "$work/extensions_host" \
    $(pkg-config --cflags --libs poolbridge) -Wl,-rpath,"$prefix/lib"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$repo/tests/install/old_interface_host.cpp" \
    -o "$work/old_interface_host" $(pkg-config --cflags --libs poolbridge) -Wl,-rpath,"$prefix/lib"
if nm -D --undefined-only "$work/old_interface_host" | grep -q POOLBRIDGE_1.1; then
    echo "a host of the first interface binds to POOLBRIDGE_1.1"; exit 1
fi
cmake -S "$repo/tests/install" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DHOST_SOURCE="$repo/examples/host.cpp" -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null
cmake --build "$work/host-build" >/dev/null

mkdir "$work/bus"
dbus-daemon --config-file="$repo/data/test-bus.conf" --address="unix:path=$work/bus/socket" \
    --nofork --print-address=3 3>"$work/bus/address" 2>/dev/null &
bus_pid=$!
for _ in $(seq 100); do [ -s "$work/bus/address" ] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus/socket"
# No daemon owns the name on this bus: both hosts connect, then report the missing daemon.
for host in "$work/host_pkgconfig" "$work/host-build/host_cmake"; do
    set +e
    out=$("$host" 2>&1)
    rc=$?
    set -e
    if [ "$rc" != 2 ] || ! grep -q "GetDaemonVersion line 372, D-Bus error org.freedesktop.DBus.Error.ServiceUnknown" <<<"$out"; then
        echo "$host: unexpected result $rc: $out"; exit 1
    fi
done
run_host() {
    set +e
    out=$("$@" 2>&1)
    rc=$?
    set -e
}
run_host "$work/extensions_host"
if [ "$rc" != 2 ] || ! grep -q "D-Bus error org.freedesktop.DBus.Error.ServiceUnknown" <<<"$out"; then
    echo "extensions_host: unexpected result $rc: $out"; exit 1
fi
run_host "$work/old_interface_host"
if [ "$rc" != 2 ] || ! grep -q "^double: version double, 2 pools" <<<"$out" ||
   ! grep -q "^library: GetDaemonVersion line 372, D-Bus error org.freedesktop.DBus.Error.ServiceUnknown" <<<"$out"; then
    echo "old_interface_host: unexpected result $rc: $out"; exit 1
fi

# With the simulator on the bus, where it was built: both hosts talk to it.
sim="$build_dir/tools/sim/poolbridge-sim"
if [ -x "$sim" ]; then
    "$sim" --address "$DBUS_SYSTEM_BUS_ADDRESS" --populate 1:2:1 >"$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 200); do grep -qx ready "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
    run_host "$work/old_interface_host"
    old_out=$out old_rc=$rc
    run_host "$work/extensions_host" pool1 fs1 fs1-backup
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
    if [ "$old_rc" != 0 ] || ! grep -q "^library: version 1\..*, 1 pools" <<<"$old_out"; then
        echo "old_interface_host against the simulator: $old_rc: $old_out"; exit 1
    fi
    if [ "$rc" != 0 ] || ! grep -q "^daemon API org.storage.stratis1" <<<"$out" ||
       ! grep -q "^snapshot fs1-backup at /org/storage/stratis1/" <<<"$out"; then
        echo "extensions_host against the simulator: $rc: $out"; exit 1
    fi
    # A host of the first header alone lists, creates and destroys on every daemon generation.
    for api in 1 2 3; do
        : >"$work/sim.out"
        "$sim" --address "$DBUS_SYSTEM_BUS_ADDRESS" --api "$api" >"$work/sim.out" 2>&1 &
        sim_pid=$!
        for _ in $(seq 200); do grep -qx ready "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
        run_host "$work/old_interface_host" cycle /dev/sim/old1 /dev/sim/old2
        kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
        if [ "$rc" != 0 ] || ! grep -q "^created pool oldhost" <<<"$out" ||
           ! grep -q "^destroyed them" <<<"$out"; then
            echo "old_interface_host cycle against the simulator's API $api: $rc: $out"; exit 1
        fi
    done
fi
echo "install check passed"

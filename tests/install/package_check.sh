#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that scripts/package built: their control fields and contents,
# then unpacks them (dpkg -x, never into the machine's root) and builds the README's host
# sample and examples/host.cpp against the unpacked -dev contents with pkg-config and with
# find_package, runs both against a private bus, renders every manual page, and runs the
# packaged client against the packaged simulator.
# Arguments: the folder with the packages, the library folder under /usr they were built for.
set -euo pipefail
dist=$(realpath "$1")
libdir=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
source "$repo/scripts/lib/sim-session.sh"
cleanup() {
    sim_session_stop
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL - $*"
    failures=$((failures + 1))
}

package_file() {
    local found=("$dist/$1"_*.deb)
    [ -e "${found[0]}" ] || { echo "no package $1 in $dist"; exit 1; }
    echo "${found[0]}"
}

# name | section | Depends must name these | files it must hold
packages=(
    "libpoolbridge1|libs|libdbus-1-3 libstdc++6 libc6|usr/$libdir/libpoolbridge.so.1 usr/$libdir/libhostcore.so.1"
    "libpoolbridge-dev|libdevel|libpoolbridge1 libdbus-1-dev|usr/include/poolbridge-1/poolbridge/poolbridge.h usr/include/poolbridge-1/poolbridge/StratisClientExtensions.h usr/include/poolbridge-1/hostcore/ErrorReader.h usr/$libdir/libpoolbridge.so usr/$libdir/libhostcore.so usr/$libdir/libpoolbridge_common.a usr/$libdir/pkgconfig/poolbridge.pc usr/$libdir/cmake/poolbridge/poolbridgeConfig.cmake usr/share/man/man3/libpoolbridge.3.gz"
    "poolbridge|admin|libpoolbridge1 libfmt9|usr/bin/poolbridge usr/share/man/man1/poolbridge.1.gz usr/share/bash-completion/completions/poolbridge usr/share/zsh/vendor-completions/_poolbridge usr/share/fish/vendor_completions.d/poolbridge.fish usr/share/doc/poolbridge/examples/poolbridge-metrics.timer"
    "poolbridge-sim|devel|libsystemd0|usr/bin/poolbridge-sim usr/share/man/man1/poolbridge-sim.1.gz usr/share/doc/poolbridge-sim/examples/org.storage.stratis1.conf usr/share/doc/poolbridge-sim/examples/org.storage.stratis3.conf"
)
root="$work/root"
mkdir -p "$root"
for entry in "${packages[@]}"; do
    IFS='|' read -r name section depends files <<<"$entry"
    deb=$(package_file "$name")
    [ "$(dpkg-deb --field "$deb" Section)" = "$section" ] || fail "$name: section $(dpkg-deb --field "$deb" Section)"
    [ "$(dpkg-deb --field "$deb" Package)" = "$name" ] || fail "$name: named $(dpkg-deb --field "$deb" Package)"
    deps=$(dpkg-deb --field "$deb" Depends)
    for dep in $depends; do
        tr ',' '\n' <<<"$deps" | awk '{print $1}' | grep -xF -- "$dep" >/dev/null || fail "$name: Depends lacks $dep: $deps"
    done
    # The synopsis is the package's own, and there is a long description under it.
    synopsis=$(dpkg-deb --field "$deb" Description | sed -n 1p)
    [ "$(dpkg-deb --field "$deb" Description | wc -l)" -gt 3 ] || fail "$name: no long description"
    echo "$synopsis" >>"$work/synopses"
    contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||')
    for f in $files usr/share/doc/"$name"/copyright usr/share/doc/"$name"/changelog.Debian.gz; do
        grep -qx -- "$f" <<<"$contents" || fail "$name: lacks $f"
    done
    grep -q '^etc/\|dbus-1/system.d' <<<"$contents" && fail "$name: installs a bus policy or into /etc"
    grep -v '/$' <<<"$contents" >>"$work/all-files"
    dpkg -x "$deb" "$root"
done
[ "$(sort -u "$work/synopses" | wc -l)" -eq ${#packages[@]} ] || fail "packages share a synopsis"
dups=$(sort "$work/all-files" | uniq -d)
[ -z "$dups" ] || fail "files in two packages: $dups"
grep -q "usr/$libdir/libpoolbridge.so$" <(dpkg-deb --contents "$(package_file libpoolbridge1)") &&
    fail "libpoolbridge1 holds the development link libpoolbridge.so"

for f in "$root"/usr/bin/* "$root/usr/$libdir"/lib*.so.1; do
    readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)' >/dev/null && fail "$f carries a run path"
done
for page in "$root"/usr/share/man/man*/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The README's sample and examples/host.cpp against the unpacked -dev contents.
sed -n '/^## Using the library from a host/,/^```$/p' "$repo/README.md" | sed '1,/^```cpp$/d;/^```$/d' \
    >"$work/readme_sample.cpp"
export PKG_CONFIG_PATH="$root/usr/$libdir/pkgconfig"
cflags=$(pkg-config --cflags poolbridge)
grep -q -- "-I$root/usr/lib/[^ ]*\.\./include/poolbridge-1\|-I$root/usr/include/poolbridge-1" <<<"$cflags" ||
    fail "pkg-config --cflags gives $cflags"
for source in "$work/readme_sample.cpp" "$repo/examples/host.cpp"; do
    # shellcheck disable=SC2046
    g++ -std=c++20 -Wall -Wextra -Werror "$source" -o "$work/$(basename "$source" .cpp)_pkgconfig" \
        $(pkg-config --cflags --libs poolbridge) || fail "$(basename "$source") does not build with pkg-config"
    cmake -S "$repo/tests/install" -B "$work/cmake-$(basename "$source" .cpp)" -DCMAKE_PREFIX_PATH="$root/usr" \
        -DHOST_SOURCE="$source" >/dev/null &&
        cmake --build "$work/cmake-$(basename "$source" .cpp)" >/dev/null ||
        fail "$(basename "$source") does not build with find_package"
done

export LD_LIBRARY_PATH="$root/usr/$libdir"
sim_session_start "$repo" "$root/usr/bin/poolbridge-sim" --populate=1:1:1
for host in "$work"/*_pkgconfig "$work"/cmake-*/host_cmake; do
    out=$("$host" 2>&1) || fail "$host against the packaged simulator: $out"
done
list=$("$root/usr/bin/poolbridge" --json pool list) || fail "packaged client: $list"
grep -q '"name": "pool1"' <<<"$list" || fail "packaged client lists: $list"

[ "$failures" -eq 0 ] || { echo "$failures failures in the packages"; exit 1; }
echo "packages in $dist passed ($libdir)"

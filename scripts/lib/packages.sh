# SPDX-License-Identifier: MIT
# Debian packages the project builds, tests and demonstrates with; installed only when missing.
POOLBRIDGE_PACKAGES=(
    cmake ninja-build g++ clang clang-format libclang-rt-14-dev llvm-14 pkg-config dbus-daemon dbus-bin libdbus-1-dev
    libgtest-dev libgmock-dev libbenchmark-dev libsdbus-c++-dev libglib2.0-dev valgrind
    libcli11-dev nlohmann-json3-dev libfmt-dev libsystemd-dev jq util-linux systemd
    prometheus prometheus-node-exporter
    scdoc man-db zsh fish dpkg-dev file lintian valgrind clang-tidy
)

ensure_packages() {
    local missing=()
    local package
    for package in "${POOLBRIDGE_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

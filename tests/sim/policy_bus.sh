# SPDX-License-Identifier: MIT
# Shared by the policy tests: the private bus that takes BUS_CONFIG and then POLICY, and a way
# to run a command as another user. Source it before wire_checks.sh (it skips the test unless
# it runs as root), with BUS_CONFIG and POLICY set.

if ((EUID != 0)); then
    echo "SKIP: the policy test runs the simulator as root and a client as another user"
    exit 77
fi

readonly OTHER_USER=65534

# Writes the bus configuration and starts the bus; the other user must reach the socket in the
# temporary directory.
start_policy_bus() {
    chmod 755 "$WORK"
    cat >"$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$(realpath "$BUS_CONFIG")</include>
  <include>$(realpath "$POLICY")</include>
</busconfig>
CONF
    start_bus "$WORK/bus.conf"
}

as_other_user() {
    setpriv --reuid="$OTHER_USER" --regid="$OTHER_USER" --clear-groups "$@" 2>&1
}

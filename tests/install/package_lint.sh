#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lintian on the Debian packages in the given folder: fails on any error, shows every tag.
set -uo pipefail
dist=$1
report=$(lintian --fail-on error --display-info --pedantic "$dist"/*.deb 2>&1)
status=$?
grep -v '^running with root privileges is not recommended!$' <<<"$report"
[ "$status" -eq 0 ] || { echo "lintian reports errors (status $status)"; exit 1; }
echo "lintian: no errors in $dist"

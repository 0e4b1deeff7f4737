#!/bin/sh
# Starts the application with a fresh KL_HOME and checks that it exits with 0
# and leaves the start line in its log file.
set -u
binary="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

KL_HOME="$home" "$binary"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the application exited with $status"
    exit 1
fi

log="$(find "$home" -name Kolmarinth10_Logfile.log -type f | head -n 1)"
if [ -z "$log" ]; then
    echo "no log file under $home"
    exit 1
fi
if ! grep -q ' G[0-9]*   Kolmarinth started$' "$log"; then
    echo "no start line in $log:"
    cat "$log"
    exit 1
fi

#!/usr/bin/env bash
# Started with no display at all, skarvel must say so in plain words and exit with status 1.
set -u
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1)
status=$?
if [ "$status" -ne 1 ] || ! grep -q "no display found" <<<"$out"; then
  echo "expected exit 1 and 'no display found', got $status: $out"
  exit 1
fi

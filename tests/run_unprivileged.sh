#!/usr/bin/env bash
# Runs a test program as the unprivileged user "nobody" when started as root (from a copy in a
# temporary folder that user can reach), and as it is otherwise.
set -euo pipefail
program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  exec "$program" "$@"
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/"
chown nobody:nogroup "$dir"
cd "$dir"
HOME="$dir" TMPDIR="$dir" setpriv --reuid=nobody --regid=nogroup --clear-groups "./$(basename "$program")" "$@"

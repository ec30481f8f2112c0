#!/usr/bin/env bash
# The command line answers without any display: --help and --version on standard output with
# status 0, an unknown option with the usage on standard error and status 2.
#
#   command_line.sh SKARVEL_BINARY
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Each case: arguments | expected status | a line standard output must hold | one standard error must hold
cases=(
    "--help|0|Usage: |"
    "-h|0|  FILE |"
    "--version|0|skarvel [0-9]|"
    "--follow|2||skarvel: Unknown option 'follow'."
    "a.log b.log|2||only one FILE"
)
for row in "${cases[@]}"; do
    IFS='|' read -r args status out err <<<"$row"
    # shellcheck disable=SC2086 # args is a list
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" $args >"$work/out" 2>"$work/err"
    got=$?
    ok=1
    [ "$got" -eq "$status" ] || ok=0
    if [ -n "$out" ]; then grep -q -- "$out" "$work/out" || ok=0; [ -s "$work/err" ] && ok=0; fi
    if [ -n "$err" ]; then
        grep -q -- "$err" "$work/err" && grep -q '^Usage: ' "$work/err" || ok=0
        [ -s "$work/out" ] && ok=0
    fi
    if [ "$ok" = 1 ]; then
        echo "ok: $args"
    else
        echo "FAIL: $args: status $got (expected $status); stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
        failed=1
    fi
done
exit "$failed"

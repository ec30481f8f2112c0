#!/usr/bin/env bash
# The command line answers without any display: --help and --version on standard output with
# status 0, an unknown option with the usage on standard error and status 2. A FILE whose name
# is not UTF-8 is opened by its bytes.
#
#   command_line.sh SKARVEL_BINARY
set -u
program=$(realpath "$1")
work=$(mktemp -d)
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failed=0

# Each case: arguments | expected status | a line standard output must hold | one standard error must hold
cases=(
    "--help|0|Usage: |"
    "-h|0|  FILE |"
    "--version|0|skarvel [0-9]|"
    "--follow|2||skarvel: Unknown option 'follow'."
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
# A FILE named in Latin-1, given relative to the working folder: it is listed and becomes the
# target, which the settings show by its bytes, and a recent file, kept in the UTF-8
# preferences as a file URL. The window needs no display of its own here.
mkdir "$work/app" "$work/logs"
cp "$program" "$work/app/"
name=$'lat\xe9.log'
printf 'first line\n' >"$work/logs/$name"
(cd "$work/logs" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work/app" \
    XDG_RUNTIME_DIR="$work" "$work/app/$(basename "$program")" "$name" >"$work/app.log" 2>&1) &
app=$!
for _ in $(seq 200); do
    grep -qF "TargetLog=$work/logs/$name" "$work/app/Skarvel.conf" 2>/dev/null && break
    sleep 0.1
done
if grep -qF "TargetLog=$work/logs/$name" "$work/app/Skarvel.conf" 2>/dev/null && kill -0 "$app" &&
    grep -qF "recent.1=file://${work// /%20}/logs/lat%E9.log" "$work/app/Skarvel.prefs" &&
    iconv -f UTF-8 -t UTF-8 "$work/app/Skarvel.prefs" >/dev/null; then
    echo "ok: a FILE whose name is not UTF-8 is opened and remembered"
else
    echo "FAIL: a FILE whose name is not UTF-8: $(cat "$work/app.log"); settings: $(cat "$work/app/Skarvel.conf" 2>&1);" \
        "preferences: $(cat "$work/app/Skarvel.prefs" 2>&1)"
    failed=1
fi
exit "$failed"

#!/usr/bin/env bash
# Where no display can be reached, skarvel must say so in one plain line and exit with status 1,
# never abort. Where one of the displays it is given can be reached, it starts on that one.
#
#   no_display.sh SKARVEL_BINARY
set -u
program=$(realpath "$1")
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# An X display number that no server holds.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do
    free=$((free + 1))
done

failed=0
# Each case: what it is | the environment it starts with | what its one line must say.
cases=(
    "no display variables||skarvel: no display found."
    "DISPLAY with no server there|DISPLAY=:$free|tried X display ':$free' (no X server answers there"
    "DISPLAY empty|DISPLAY=|skarvel: no display found."
    "WAYLAND_DISPLAY with no compositor, no DISPLAY|WAYLAND_DISPLAY=wayland-nonexistent|tried Wayland display 'wayland-nonexistent' (No such file or directory)."
    "both named, neither there|WAYLAND_DISPLAY=$work/wayland-1 DISPLAY=:$free|tried Wayland display '$work/wayland-1' (No such file or directory), X display ':$free'"
    "X platform asked for, no DISPLAY|QT_QPA_PLATFORM=xcb|skarvel: no display found."
)
for row in "${cases[@]}"; do
    IFS='|' read -r name vars expected <<<"$row"
    # shellcheck disable=SC2086 # vars is a list of assignments
    out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" $vars \
        "$program" 2>&1)
    status=$?
    lines=$(printf '%s\n' "$out" | wc -l)
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [[ $out != skarvel:* ]] || [[ $out != *"$expected"* ]] ||
        compgen -G "$work/core*" >/dev/null; then
        echo "FAIL: $name: expected exit 1 and one line with \"$expected\", got $status: $out"
        failed=1
    else
        echo "ok: $name"
    fi
done

# A Wayland display that is not there and a real X server: the program starts on X.
mkdir "$work/app"
cp "$program" "$work/app/"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    sleep 0.1
done
number=$(head -n 1 "$work/display")
if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"
    exit 1
fi
export DISPLAY=":$number"
env -u QT_QPA_PLATFORM HOME="$work/app" XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=wayland-nonexistent \
    "$work/app/$(basename "$program")" >"$work/app.log" 2>&1 &
app=$!
if timeout 20 xdotool search --sync --onlyvisible --name '^Skarvel by ZUK' >/dev/null && kill -0 "$app"; then
    echo "ok: no Wayland compositor but an X server: the window opens on X"
else
    echo "FAIL: the window did not open on $DISPLAY: $(cat "$work/app.log")"
    failed=1
fi
exit "$failed"

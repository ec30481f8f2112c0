#!/usr/bin/env bash
# Where no display can be reached, skarvel must say so in one plain line and exit with status 1,
# never abort. Where one of the displays it is given can be reached, it starts on that one, also
# while the X server is busy with other clients connecting.
#
#   no_display.sh SKARVEL_BINARY X_CONNECT_LOOP_BINARY
set -u
program=$(realpath "$1")
connect_loop=$(realpath "$2")
work=$(mktemp -d)
xvfb=""
app=""
storm=""
cleanup() {
    [ -n "$app" ] && kill $app 2>/dev/null
    [ -n "$storm" ] && kill "$storm" 2>/dev/null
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
    "a list left to Qt whose X display Qt cannot reach|QT_QPA_PLATFORM=xcb;nonesuch DISPLAY=:$free|tried X display ':$free' (no X server answers there"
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
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
app=""

# Starts while another client connects and disconnects back to back, which makes the server
# refuse some connections: each start opens its window, or says in its one line that it cannot
# reach the display and exits with status 1; none aborts. Ten start at a time.
"$connect_loop" 600 >"$work/storm.out" 2>&1 &
storm=$!
starts=100
windows=0
refusals=0
for ((batch = 0; batch < starts; batch += 10)); do
    app=""
    for ((i = batch; i < batch + 10; i++)); do
        env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$work/app" XDG_RUNTIME_DIR="$work" \
            "$work/app/$(basename "$program")" >"$work/start$i.log" 2>&1 &
        app+=" $!"
    done
    i=$batch
    for pid in $app; do
        up=0
        for _ in $(seq 100); do
            if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
                up=1
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        kill "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        out=$(cat "$work/start$i.log")
        if [ "$up" = 1 ] && [ "$status" -eq 143 ]; then
            windows=$((windows + 1))
        elif [ "$up" = 0 ] && [ "$status" -eq 1 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] &&
            [[ $out == "skarvel: cannot open a display: tried X display '$DISPLAY' ("* ]]; then
            refusals=$((refusals + 1))
        else
            echo "FAIL: start $i under load: window $up, status $status: $out"
            failed=1
        fi
        i=$((i + 1))
    done
done
app=""
if ! kill "$storm" 2>/dev/null; then
    echo "FAIL: the other client ended before the starts did: $(cat "$work/storm.out")"
    failed=1
fi
wait "$storm" 2>/dev/null
storm=""
if [ $((windows + refusals)) -eq "$starts" ]; then
    echo "ok: $starts starts under load: $windows windows, $refusals said the display refused them" \
        "(other client: $(cat "$work/storm.out") connects and refusals)"
fi
exit "$failed"

#!/usr/bin/env bash
# End-to-end run of the built program: a private Xvfb server, the real skarvel binary with its
# own Skarvel.conf, a log written to by another process, and the window driven the way a person
# would drive it - mouse clicks and key presses through xdotool, the list read back through the
# clipboard with xclip.
#
#   run_e2e.sh SKARVEL_BINARY LOG_WRITER_BINARY
#
# Needs Xvfb, xauth, xdotool, xclip and xwininfo. No window manager is used or needed.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 SKARVEL_BINARY LOG_WRITER_BINARY" >&2
    exit 2
fi
SKARVEL_BIN=$1
LOG_WRITER=$2

for tool in Xvfb xauth xdotool xclip xwininfo; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed" >&2; exit 1; }
done
[[ -x $SKARVEL_BIN ]] || { echo "e2e: no program at $SKARVEL_BIN" >&2; exit 1; }
[[ -x $LOG_WRITER ]] || { echo "e2e: no log writer at $LOG_WRITER" >&2; exit 1; }

# The client area's size, fixed by the main window's layout; the menu bar sits above it.
readonly CLIENT_HEIGHT=434
# Centres of the controls used, in client-area coordinates.
readonly LIST_X=300 LIST_Y=200
readonly WATCH_X=627 WATCH_Y=16
# How long to keep polling for something the program should do at once (seconds).
readonly SETTLE=20
# How long a copy of a big log may take: its time grows with the log and the machine's load.
readonly BIG_SETTLE=150

WORK=$(mktemp -d)
XVFB_PID=""
SKARVEL_PID=""
WIN=""
MENU_HEIGHT=0

cleanup() {
    local rc=$?
    if [[ -n $SKARVEL_PID ]] && kill -0 "$SKARVEL_PID" 2>/dev/null; then
        kill "$SKARVEL_PID" 2>/dev/null || true
        wait "$SKARVEL_PID" 2>/dev/null || true
    fi
    if [[ -n $XVFB_PID ]]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    if [[ $rc -ne 0 && -s $WORK/skarvel.log ]]; then
        echo "--- skarvel's output ---" >&2
        tail -n 40 "$WORK/skarvel.log" >&2
    fi
    rm -rf "$WORK"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

fail() {
    echo "e2e: FAIL: $*" >&2
    exit 1
}

step() {
    echo "e2e: $*"
}

# Starts a private X server on a free display; Xvfb picks the number and tells it on fd 3.
# A cookie keeps other local clients out. Exports DISPLAY and XAUTHORITY.
start_x() {
    export XAUTHORITY=$WORK/Xauthority
    local cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server takes every cookie in the file, whatever display it is filed under.
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
        3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for ((i = 0; i < SETTLE * 10; i++)); do
        grep -q '^[0-9]' "$WORK/display" 2>/dev/null && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
        sleep 0.1
    done
    local number
    number=$(head -n 1 "$WORK/display")
    [[ $number =~ ^[0-9]+$ ]] || fail "Xvfb gave no display number"
    xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
    export DISPLAY=":$number"
    for ((i = 0; i < SETTLE * 10; i++)); do
        xdotool getmouselocation >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "cannot connect to Xvfb on $DISPLAY"
}

# Waits for the main window to be mapped and learns the menu bar's height: the X window holds
# the menu bar and the client area, and only the client area's height is known beforehand.
wait_window() {
    local found
    found=$(timeout "$SETTLE" xdotool search --sync --onlyvisible --name '^Skarvel by ZUK') ||
        fail "the main window did not appear within ${SETTLE}s"
    WIN=${found%%$'\n'*}
    [[ -n $WIN ]] || fail "the main window did not appear"
    local height
    height=$(xwininfo -id "$WIN" | awk '/^ *Height:/ { print $2 }')
    MENU_HEIGHT=$((height - CLIENT_HEIGHT))
    ((MENU_HEIGHT > 0 && MENU_HEIGHT < 60)) ||
        fail "unexpected window height $height (client area is $CLIENT_HEIGHT high)"
}

title() {
    xdotool getwindowname "$WIN"
}

# Polls the title until it matches the extended regex $1.
expect_title() {
    local pattern=$1 i current=""
    for ((i = 0; i < SETTLE * 10; i++)); do
        current=$(title)
        [[ $current =~ $pattern ]] && return 0
        sleep 0.1
    done
    fail "title is \"$current\", expected to match /$pattern/"
}

# Clicks at (X, Y) of the client area. The server handles the test input in order, so the
# click lands where the pointer was moved to without waiting in between.
click_client() {
    xdotool mousemove --window "$WIN" "$1" $(($2 + MENU_HEIGHT)) click 1
}

clipboard() {
    xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null || true
}

# Puts a marker in the clipboard, so an unchanged clipboard is never taken for a fresh copy.
mark_clipboard() {
    CLIPBOARD_MARKER="e2e-marker-$RANDOM-$RANDOM"
    printf '%s' "$CLIPBOARD_MARKER" | xclip -selection clipboard -t UTF8_STRING -i >/dev/null 2>&1
}

# Copies the whole list to the clipboard the way a user would, and saves it in file $1.
# Once the marker is gone, the program has also handled every click sent before.
# Returns 1 if the program did not answer within $2 seconds ($SETTLE if not given).
copy_list() {
    local out=$1 deadline
    mark_clipboard
    click_client "$LIST_X" "$LIST_Y"
    xdotool key --clearmodifiers ctrl+a ctrl+c
    deadline=$((SECONDS + ${2:-$SETTLE}))
    while ((SECONDS < deadline)); do
        # A read that fails (a big clipboard's transfer cut short on a busy machine) is no copy.
        if xclip -o -selection clipboard -t UTF8_STRING >"$out" 2>/dev/null && [[ $(cat "$out") != "$CLIPBOARD_MARKER" ]]; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A menu of the program is a window of its own. Prints the id of one that shows, other than
# the window $1, once one does; returns 1 if none shows within $SETTLE seconds.
shown_menu() {
    local other=${1:-} i w
    for ((i = 0; i < SETTLE * 10; i++)); do
        for w in $(xdotool search --onlyvisible --classname '^skarvel$' 2>/dev/null); do
            [[ $w != "$WIN" && $w != "$other" ]] && { echo "$w"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# Waits until no menu of the program shows: the key or click that closes it has been handled.
no_menu_shown() {
    local i w open
    for ((i = 0; i < SETTLE * 10; i++)); do
        open=""
        for w in $(xdotool search --onlyvisible --classname '^skarvel$' 2>/dev/null); do
            [[ $w != "$WIN" ]] && open=$w
        done
        [[ -z $open ]] && return 0
        sleep 0.1
    done
    fail "a menu is still open"
}

# Opens the menu $1 places right of File: a click on File, then Right, each key once the menu
# before it shows (a key sent before would go to the menu before). Prints the menu's id.
open_menu() {
    local steps=$1 menu k
    xdotool mousemove --window "$WIN" 15 $((MENU_HEIGHT / 2)) click 1
    menu=$(shown_menu) || return 1
    for ((k = 0; k < steps; k++)); do
        xdotool key --clearmodifiers Right
        menu=$(shown_menu "$menu") || return 1
    done
    echo "$menu"
}

show_mismatch() {
    diff -u --label expected --label actual "$1" "$2" | head -n 60 >&2 || true
}

# Polls the list (a fresh copy every ~0.3 s, up to $SETTLE s) until it holds exactly the text $1;
# $2 says what was being checked.
expect_list() {
    local text=$1 what=$2 deadline
    printf '%s' "$text" >"$WORK/want"
    deadline=$((SECONDS + SETTLE))
    while ((SECONDS < deadline)); do
        if copy_list "$WORK/got" && cmp -s "$WORK/want" "$WORK/got"; then
            return 0
        fi
        sleep 0.3
    done
    show_mismatch "$WORK/want" "$WORK/got"
    fail "$what: the list does not hold the expected text"
}

append() {
    "$LOG_WRITER" "$LOG" append "$1" || fail "log_writer could not append to $LOG"
}

# --- setup: X server, program folder with its settings, the log -----------------------------

unset QT_QPA_PLATFORM # the program must talk to the X server, not render offscreen
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

step "starting Xvfb"
start_x
step "X server on $DISPLAY"

# The program reads Skarvel.conf beside its executable, so it runs from a folder of its own.
APP_DIR=$WORK/app
mkdir "$APP_DIR"
cp "$SKARVEL_BIN" "$APP_DIR/skarvel"
LOG=$WORK/service.log
CONF=$APP_DIR/Skarvel.conf
printf '%s\r\n' "//Morvath configuration file" " " "//[ S E T T I N G S ]" "TargetLog=$LOG" \
    "CheckingSpeed=10" "UpdatingSpeed=10" "Encoding=UTF-8" >"$CONF"
cp "$CONF" "$WORK/conf.written"

# Some 5 KB of ordinary lines first: on a log this size the sampled sum no longer covers the
# end of the file, so the small append further down is noticed by the size alone.
: >"$LOG"
listed=""
for ((n = 1; n <= 80; n++)); do
    line=$(printf 'earlier line %03d, written before the program started' "$n")
    printf '%s\n' "$line" >>"$LOG"
    listed+="$line"$'\n'
done
# Then plain LF lines, a tab (kept as is), a CR LF line (the CR is not listed), UTF-8 Cyrillic,
# and a last line that has no line end yet.
printf '%s' $'first line\nsecond line, with a tab:\there\nwindows line\r\nпривет мир\nhalf a li' >>"$LOG"
listed+=$'first line\nsecond line, with a tab:\there\nwindows line\nпривет мир\nhalf a li'

# --- start: the configured log is listed in full, nothing is watched yet --------------------

step "starting skarvel"
(cd "$APP_DIR" && exec ./skarvel) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
step "main window $WIN, menu bar ${MENU_HEIGHT}px high"
expect_title '^Skarvel by ZUK - service\.log : idle$'
expect_list "$listed" "at start"
step "ok: title \"$(title)\", log listed in full"

# --- watching: appended text shows up, the unfinished line is continued in place ------------

click_client "$WATCH_X" "$WATCH_Y"
expect_title '^Skarvel by ZUK - service\.log : (started|updating)$'
step "ok: watching, title \"$(title)\""

# Ctrl+Q to the running program, which must end within SETTLE seconds; $1 names it.
quit_by_ctrl_q() {
    xdotool key --clearmodifiers ctrl+q
    for ((i = 0; i < SETTLE * 10; i++)); do
        kill -0 "$SKARVEL_PID" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "$1 is still running after Ctrl+Q"
}

watching_title() {
    [[ $(title) =~ ^Skarvel\ by\ ZUK\ -\ service\.log\ :\ (started|updating)$ ]] ||
        fail "while watching, the title is \"$(title)\""
}

append $'ne, finished while watching\n'
listed=${listed}$'ne, finished while watching'
expect_list "$listed" "completing the unfinished line"
watching_title
step "ok: unfinished line continued in place"

append $'appended LF line\n'
append $'appended CR LF line\r\n'
append $'ещё одна строка\n'
listed=${listed}$'\nappended LF line\nappended CR LF line\nещё одна строка'
expect_list "$listed" "appended LF, CR LF and UTF-8 lines"
watching_title
step "ok: appended lines listed"

# Three bytes only: a change this small must still be noticed. A padding line first brings the
# size to a whole number of 4-byte words, so that the three bytes add no word and leave the
# sampled sum as it was.
size=$(stat -c %s "$LOG")
pad=$(printf '%*s' $((3 + (4 - size % 4) % 4)) '' | tr ' ' '=')
append "$pad"$'\n'
listed=${listed}$'\n'"$pad"
expect_list "$listed" "a padding line"
(($(stat -c %s "$LOG") % 4 == 0)) || fail "padding left the log at $(stat -c %s "$LOG") bytes"
append $'OK\n'
listed=${listed}$'\nOK'
expect_list "$listed" "a 3-byte line"
watching_title
step "ok: 3-byte line listed"

append 'partial wri'
expect_list "${listed}"$'\npartial wri' "a line written in part"
sleep 0.5
append $'te, now complete\n'
listed=${listed}$'\npartial write, now complete'
expect_list "$listed" "the rest of a line written in part"
watching_title
step "ok: line written in two parts listed as one"

# --- stop: nothing more is read until watching starts again ---------------------------------

click_client "$WATCH_X" "$WATCH_Y"
# A successful copy also proves the Stop click was handled before the log grows.
expect_list "$listed" "right after Stop"
append $'written after Stop\n'
sleep 1.5
copy_list "$WORK/got" || fail "after Stop, the list could not be copied"
printf '%s' "$listed" >"$WORK/want"
if ! cmp -s "$WORK/want" "$WORK/got"; then
    show_mismatch "$WORK/want" "$WORK/got"
    fail "the list changed after Stop"
fi
step "ok: nothing read after Stop"

# Watching again picks the line up: it was in the file all along.
click_client "$WATCH_X" "$WATCH_Y"
listed=${listed}$'\nwritten after Stop'
expect_list "$listed" "watching again after Stop"
watching_title
step "ok: watching again lists what was written meanwhile"

# --- find: Ctrl+F, a word, Enter; the match is the selection and Ctrl+C copies it -----------

# Sets COPIED to what Edit > Copy (the Edit menu's first entry, by keys) copies of the list
# now; empty if it copies nothing.
copy_by_edit_menu() {
    mark_clipboard
    open_menu 1 >/dev/null || fail "the Edit menu did not open"
    xdotool key --clearmodifiers Return
    no_menu_shown
    COPIED=$(clipboard)
    [[ $COPIED != "$CLIPBOARD_MARKER" ]] || COPIED=""
}

click_client "$LIST_X" "$LIST_Y" # the focus in the list, no selection
xdotool key --clearmodifiers ctrl+f
xdotool type --delay 30 "finished"
# The search runs on a worker; its first match becomes the selection once it is met.
deadline=$((SECONDS + SETTLE))
while copy_by_edit_menu && [[ $COPIED != finished ]]; do
    ((SECONDS < deadline)) || fail "typing \"finished\" in the find bar selected \"$COPIED\", not the match"
    sleep 0.3
done
xdotool key --clearmodifiers Return
mark_clipboard
# Esc closes the bar and gives the focus back to the list, where Ctrl+C copies the selection.
xdotool key --clearmodifiers Escape ctrl+c
copied=""
for ((i = 0; i < SETTLE * 10; i++)); do
    copied=$(clipboard)
    [[ $copied == finished ]] && break
    sleep 0.1
done
[[ $copied == finished ]] || fail "after Ctrl+F, typing \"finished\" and Enter, Ctrl+C copied \"$copied\""
step "ok: find selected the matched word and Ctrl+C copied it"

# --- filter: only the lines matching the find bar's pattern, while the log grows ------------

xdotool key --clearmodifiers ctrl+f ctrl+a
xdotool type --delay 30 "FILTER-HIT"
xdotool key --clearmodifiers Escape
# Edit > Show only matching lines, by keys: File opens at the menu bar's left, Right moves to
# Edit, whose entries are Copy, Select all, Find..., Find next, Find previous, Show all lines,
# Show only matching lines.
open_menu 1 >/dev/null || fail "the Edit menu did not open"
xdotool key --clearmodifiers Down Down Down Down Down Down Return
append $'a FILTER-HIT one\n'
append $'not this one\n'
append $'b FILTER-HIT two (unfin'
append $'ished)\nnor this\n'
expect_list $'a FILTER-HIT one\nb FILTER-HIT two (unfinished)' "only matching lines while watching"
listed=${listed}$'\na FILTER-HIT one\nnot this one\nb FILTER-HIT two (unfinished)\nnor this'
step "ok: a filtered, followed log shows only the matching lines"

# Edit > Show all lines: the whole list again.
open_menu 1 >/dev/null || fail "the Edit menu did not open"
xdotool key --clearmodifiers Down Down Down Down Down Return
expect_list "$listed" "all lines again"
step "ok: switching the filter off shows every line"

# --- exit through File > Exit: the settings are written back --------------------------------

# Dated in the past, so a rewrite on exit shows in the modification time.
touch -d '2001-01-01 00:00:00' "$CONF"
before=$(stat -c %Y "$CONF")

# "File" is the first entry at the menu bar's left; its menu opens as a window of its own.
menu=$(open_menu 0) || fail "the File menu did not open"
read -r menu_w menu_h < <(xwininfo -id "$menu" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
# Exit is the last entry: a little above the menu's bottom edge is on it.
xdotool mousemove --window "$menu" $((menu_w / 2)) $((menu_h - 10)) click 1

for ((i = 0; i < SETTLE * 10; i++)); do
    kill -0 "$SKARVEL_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$SKARVEL_PID" 2>/dev/null && fail "skarvel is still running after File > Exit"
rc=0
wait "$SKARVEL_PID" || rc=$?
SKARVEL_PID=""
((rc == 0)) || fail "skarvel exited with status $rc"
step "ok: File > Exit closed the program"

[[ $(stat -c %Y "$CONF") != "$before" ]] || fail "Skarvel.conf was not written on exit"
grep -qxF "TargetLog=$LOG"$'\r' "$CONF" || fail "Skarvel.conf no longer names the log: $(od -c "$CONF" | head)"
if ! cmp -s "$WORK/conf.written" "$CONF"; then
    show_mismatch "$WORK/conf.written" "$CONF"
    fail "Skarvel.conf written on exit differs from the settings the program ran with"
fi
step "ok: Skarvel.conf rewritten with the same log and settings"

# --- a FILE on the command line: opened at start, relative to the working folder -------------

OTHER=$WORK/other.log
printf '%s' $'other first\nother second\n' >"$OTHER"
step "starting skarvel other.log"
(cd "$WORK" && exec "$APP_DIR/skarvel" other.log) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_title '^Skarvel by ZUK - other\.log : idle$'
expect_list $'other first\nother second' "a file given on the command line"
grep -qxF "TargetLog=$OTHER"$'\r' "$CONF" || fail "Skarvel.conf does not name the file given: $(od -c "$CONF" | head)"
step "ok: the file given is listed and stored as the target"

# Ctrl+Q ends the program.
click_client "$LIST_X" "$LIST_Y"
quit_by_ctrl_q "skarvel"
rc=0
wait "$SKARVEL_PID" || rc=$?
SKARVEL_PID=""
((rc == 0)) || fail "after Ctrl+Q skarvel exited with status $rc"
step "ok: Ctrl+Q closed the program"

# --- standard input: skarvel - fed through a pipe while it runs ------------------------------

# The spool lives in the runtime folder and has no name there: the folder looks the same
# before, during and after the run, however it ends.
runtime_before=$(ls -A "$XDG_RUNTIME_DIR")
spool_of() { # the spool's descriptor as the system shows it, "(deleted)" as it has no name
    local fd
    for fd in /proc/"$1"/fd/*; do
        readlink "$fd" 2>/dev/null
    done | grep -F "$XDG_RUNTIME_DIR/" || true
}
step "starting skarvel - with a writer piping into it"
exec 4> >(cd "$WORK" && exec "$APP_DIR/skarvel" - >"$WORK/skarvel.log" 2>&1)
SKARVEL_PID=$!
piped=""
for ((n = 1; n <= 200; n++)); do
    line=$(printf 'piped line %03d, before the window' "$n")
    printf '%s\n' "$line" >&4
    piped+="$line"$'\n'
done
wait_window
expect_title '^Skarvel by ZUK - standard input : (started|updating)$'
expect_list "${piped%$'\n'}" "standard input listed from its start"
step "ok: standard input listed from its start, watched at once: \"$(title)\""

printf '%s' $'later line\nunfinished' >&4
expect_list "${piped}"$'later line\nunfinished' "a line piped in part"
printf '%s' $' now finished\nпривет из трубы\n' >&4
piped+=$'later line\nunfinished now finished\nпривет из трубы'
expect_list "$piped" "lines piped while it runs"
expect_title '^Skarvel by ZUK - standard input : (started|updating)$'
spool=$(spool_of "$SKARVEL_PID")
[[ $spool == *"(deleted)" ]] || fail "no nameless spool in $XDG_RUNTIME_DIR among the program's files: \"$spool\""
[[ $(ls -A "$XDG_RUNTIME_DIR") == "$runtime_before" ]] || fail "the runtime folder shows the spool: $(ls -A "$XDG_RUNTIME_DIR")"
step "ok: piped lines followed; the spool is in the runtime folder, with no name"

pipe=$(readlink /proc/$$/fd/4)
exec 4>&- # the writer ends
# The program closes its end of the pipe once it has read the input's end.
for ((i = 0; i < SETTLE * 10; i++)); do
    [[ $(ls -l /proc/"$SKARVEL_PID"/fd 2>/dev/null) == *"$pipe"* ]] || break
    sleep 0.1
done
[[ $(ls -l /proc/"$SKARVEL_PID"/fd 2>/dev/null) == *"$pipe"* ]] && fail "the program did not see the input end"
expect_list "$piped" "after the writer ended"
click_client "$LIST_X" "$LIST_Y"
quit_by_ctrl_q "skarvel -"
SKARVEL_PID=""
grep -qxF "TargetLog=$OTHER"$'\r' "$CONF" || fail "standard input changed the stored target: $(od -c "$CONF" | head)"
grep -q '/proc/' "$APP_DIR/Skarvel.prefs" 2>/dev/null && fail "the spool entered the recent files"
[[ $(ls -A "$XDG_RUNTIME_DIR") == "$runtime_before" ]] || fail "the spool is left after exit: $(ls -A "$XDG_RUNTIME_DIR")"
step "ok: after exit the spool is gone and Skarvel.conf keeps the stored target"

# Killed outright, the program leaves no spool either.
exec 4> >(exec "$APP_DIR/skarvel" >"$WORK/skarvel.log" 2>&1) # no FILE and a pipe: standard input
SKARVEL_PID=$!
printf 'one line\n' >&4
wait_window
expect_title '^Skarvel by ZUK - standard input : (started|updating)$'
expect_list 'one line' "standard input without -"
[[ $(spool_of "$SKARVEL_PID") == *"(deleted)" ]] || fail "no nameless spool for skarvel without FILE"
kill -KILL "$SKARVEL_PID"
for ((i = 0; i < SETTLE * 10; i++)); do
    kill -0 "$SKARVEL_PID" 2>/dev/null || break
    sleep 0.1
done
SKARVEL_PID=""
exec 4>&-
[[ $(ls -A "$XDG_RUNTIME_DIR") == "$runtime_before" ]] || fail "a killed program left its spool: $(ls -A "$XDG_RUNTIME_DIR")"
step "ok: a pipe without FILE is followed too; killed, the program leaves no spool"

# --- several FILEs: a tab each, switched with Ctrl+Tab, opened again at the next start ---------

for name in alpha beta gamma; do
    printf '%s\n' "$name one" "$name two" >"$WORK/$name.log"
done
step "starting skarvel alpha.log beta.log gamma.log"
(cd "$WORK" && exec "$APP_DIR/skarvel" alpha.log beta.log gamma.log) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_title '^Skarvel by ZUK - gamma\.log : idle$'
expect_list $'gamma one\ngamma two' "the last FILE's tab"
for name in alpha beta gamma; do
    xdotool key --clearmodifiers ctrl+Tab
    expect_title "^Skarvel by ZUK - $name\\.log : idle\$"
    expect_list "$name one"$'\n'"$name two" "the $name tab after Ctrl+Tab"
done
xdotool key --clearmodifiers ctrl+shift+Tab
expect_title '^Skarvel by ZUK - beta\.log : idle$'
step "ok: three tabs, Ctrl+Tab and Ctrl+Shift+Tab show each one's log"

quit_by_ctrl_q "skarvel"
wait "$SKARVEL_PID" || fail "skarvel with three tabs did not exit cleanly"
SKARVEL_PID=""
grep -qxF "TargetLog=$WORK/beta.log"$'\r' "$CONF" || fail "Skarvel.conf does not name the current tab's log"
grep -qxF "tabs.3=$WORK/gamma.log" "$APP_DIR/Skarvel.prefs" || fail "the open tabs were not kept: $(cat "$APP_DIR/Skarvel.prefs")"

step "starting skarvel again with no FILE"
"$APP_DIR/skarvel" >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_title '^Skarvel by ZUK - beta\.log : idle$'
click_client "$LIST_X" "$LIST_Y" # no window manager: the click gives the window the keyboard
xdotool key --clearmodifiers ctrl+Page_Down
expect_title '^Skarvel by ZUK - gamma\.log : idle$'
expect_list $'gamma one\ngamma two' "a tab opened again at the next start"
kill "$SKARVEL_PID"
wait "$SKARVEL_PID" 2>/dev/null || true
SKARVEL_PID=""
step "ok: the tabs are opened again at the next start"

# --- terminal colours: a coloured log copies without its escapes; off, they show as symbols ---

COLOURED=$WORK/coloured.log
printf '%s' $'\e[1;31mERROR\e[0m disk full\n\e[38;5;208mwarn\e[m: see \e]8;;http://x.example/\e\\the link\e]8;;\e\\ now\nplain ER\e[0mROR\n' >"$COLOURED"
step "starting skarvel coloured.log"
(cd "$WORK" && exec "$APP_DIR/skarvel" coloured.log) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_list $'ERROR disk full\nwarn: see the link now\nplain ERROR' "a coloured log"
step "ok: a coloured log is copied without its escapes"

# View > Terminal colours (Alt+V, T) off: the escapes show as the ESC symbol and their bytes.
click_client "$LIST_X" "$LIST_Y"
xdotool key --clearmodifiers alt+v
shown_menu >/dev/null || fail "Alt+V did not open the View menu"
xdotool key --clearmodifiers t
shown=$(<"$COLOURED")
expect_list "${shown//$'\e'/␛}" "terminal colours off"
grep -qxF "view.terminalColours=false" "$APP_DIR/Skarvel.prefs" ||
    fail "Skarvel.prefs does not keep the choice: $(cat "$APP_DIR/Skarvel.prefs")"
step "ok: off, the escapes show as symbols, and the choice is kept"

click_client "$LIST_X" "$LIST_Y"
quit_by_ctrl_q "skarvel"
wait "$SKARVEL_PID" || true
SKARVEL_PID=""

# --- UTF-16 with a byte order mark, opened while the radio says ANSI: read as its mark says --

WIDE=$WORK/wide.log
wide_text=$'Служба запущена\r\nétat: ok ✓ 😀\r\nĊ and ਅ hold 0x0A bytes\r\nlast'
{ printf '\xFF\xFE'; printf '%s' "$wide_text" | iconv -f UTF-8 -t UTF-16LE; } >"$WIDE"
printf '%s\r\n' "//Morvath configuration file" " " "//[ S E T T I N G S ]" "TargetLog=$LOG" \
    "CheckingSpeed=10" "UpdatingSpeed=10" "Encoding=ANSI" >"$CONF"
step "starting skarvel wide.log with ANSI chosen"
(cd "$WORK" && exec "$APP_DIR/skarvel" wide.log) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_list "${wide_text//$'\r'/}" "a UTF-16 LE log with its byte order mark"
expect_title '^Skarvel by ZUK - wide\.log \(UTF-16 LE, from its byte order mark\) : idle$'
grep -qxF $'Encoding=ANSI\r' "$CONF" || fail "the radio's choice was not kept: $(cat "$CONF")"
step "ok: a UTF-16 log is read as its mark says and copied back; the caption names it"

# Watching, an append that arrives split inside a code unit shows whole.
click_client "$WATCH_X" "$WATCH_Y"
expect_title '^Skarvel by ZUK - wide\.log \(UTF-16 LE, from its byte order mark\) : (started|updating)$'
printf ' line\r\nmore ✓' | iconv -f UTF-8 -t UTF-16LE >"$WORK/wide.more"
head -c 7 "$WORK/wide.more" >>"$WIDE"
expect_list "${wide_text//$'\r'/} li" "a UTF-16 append cut inside a code unit"
tail -c +8 "$WORK/wide.more" >>"$WIDE"
expect_list "${wide_text//$'\r'/}"$' line\nmore ✓' "a UTF-16 append split inside a code unit"
step "ok: a UTF-16 append split inside a code unit is listed whole"

click_client "$LIST_X" "$LIST_Y"
quit_by_ctrl_q "skarvel"
wait "$SKARVEL_PID" || true
SKARVEL_PID=""

# --- compressed logs: a gzip log is listed as its text ---------------------------------------

PACKED_TEXT=$(for ((i = 1; i <= 3000; i++)); do printf '2026-12-16 rotated line %d\n' "$i"; done)
printf '%s\n' "$PACKED_TEXT" | gzip -c >"$WORK/app.log.1.gz"
step "starting skarvel app.log.1.gz"
(cd "$WORK" && exec "$APP_DIR/skarvel" app.log.1.gz) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_list "$PACKED_TEXT" "a gzip log"
step "ok: a gzip log is copied back as its text"
kill "$SKARVEL_PID"
wait "$SKARVEL_PID" 2>/dev/null || true
SKARVEL_PID=""

# --- the merged view: three logs merged by time (Ctrl+M) and copied; watched, appends merged --

printf '%s\n' "2026-12-16T09:00:01Z web one" "2026-12-16T09:00:04Z web two" >"$WORK/web.log"
printf '%s\n' "2026-12-16 09:00:02.500+00:00 app one" "  app trace" >"$WORK/app.log"
printf '%s\n' '10.0.0.1 - - [16/Dec/2026:09:00:03 +0000] "GET / HTTP/1.1" 200 5' >"$WORK/access.log"
step "starting skarvel web.log app.log access.log, then Ctrl+M"
(cd "$WORK" && exec "$APP_DIR/skarvel" web.log app.log access.log) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_title '^Skarvel by ZUK - access\.log : idle$'
click_client "$LIST_X" "$LIST_Y"
xdotool key --clearmodifiers ctrl+m
expect_title '^Skarvel by ZUK - merged web\.log, app\.log, access\.log : idle$'
merged=$'2026-12-16T09:00:01Z web one\n2026-12-16 09:00:02.500+00:00 app one\n  app trace\n10.0.0.1 - - [16/Dec/2026:09:00:03 +0000] "GET / HTTP/1.1" 200 5\n2026-12-16T09:00:04Z web two'
expect_list "$merged" "the merged view of three logs"
step "ok: Ctrl+M merges three logs by time, each line as its log holds it"

click_client "$WATCH_X" "$WATCH_Y"
expect_title '^Skarvel by ZUK - merged web\.log, app\.log, access\.log : started$'
"$LOG_WRITER" "$WORK/web.log" append $'2026-12-16T09:00:06Z web three\n' || fail "log_writer could not append to web.log"
"$LOG_WRITER" "$WORK/access.log" append $'10.0.0.2 - - [16/Dec/2026:09:00:05 +0000] "GET /late HTTP/1.1" 404 0\n' ||
    fail "log_writer could not append to access.log"
"$LOG_WRITER" "$WORK/app.log" append $'2026-12-16 09:00:03.250+00:00 app two\n' || fail "log_writer could not append to app.log"
merged=$'2026-12-16T09:00:01Z web one\n2026-12-16 09:00:02.500+00:00 app one\n  app trace\n10.0.0.1 - - [16/Dec/2026:09:00:03 +0000] "GET / HTTP/1.1" 200 5\n2026-12-16 09:00:03.250+00:00 app two\n2026-12-16T09:00:04Z web two\n10.0.0.2 - - [16/Dec/2026:09:00:05 +0000] "GET /late HTTP/1.1" 404 0\n2026-12-16T09:00:06Z web three'
expect_list "$merged" "the merged view after appends to its three logs"
step "ok: watched, lines appended to the three logs are merged in their place"

click_client "$LIST_X" "$LIST_Y"
quit_by_ctrl_q "skarvel"
wait "$SKARVEL_PID" || true
SKARVEL_PID=""

# --- a big log: its end shown first, the rest indexed behind it, then copied back whole -------

seq -f 'big line %07g' 1 1000000 >"$WORK/big.log" # 17 MB: indexed on a worker
step "starting skarvel big.log"
(cd "$WORK" && exec "$APP_DIR/skarvel" big.log) >"$WORK/skarvel.log" 2>&1 &
SKARVEL_PID=$!
wait_window
expect_title '^Skarvel by ZUK - big\.log : idle$'
head -c -1 "$WORK/big.log" >"$WORK/want"
deadline=$((SECONDS + BIG_SETTLE))
while :; do
    copy_list "$WORK/got" "$BIG_SETTLE" || fail "big.log: the list could not be copied"
    cmp -s "$WORK/want" "$WORK/got" && break
    # Until the index is complete, the list holds the log's end.
    [[ $(tail -n 1 "$WORK/got") == "big line 1000000" ]] || fail "big.log: the list does not end with the log's last line"
    ((SECONDS < deadline)) || fail "big.log: the copied list is not the log"
    sleep 0.3
done
step "ok: the whole big log, indexed behind its end, is copied back exactly"
click_client "$LIST_X" "$LIST_Y"
quit_by_ctrl_q "skarvel"
wait "$SKARVEL_PID" || true
SKARVEL_PID=""

echo "e2e: PASS"

#!/usr/bin/env bash
# The freezes a user meets in the real window with every element of a large project selected:
# every command by its keys, the gestures of all by real mouse events, each followed by a watch of
# what comes a second later. Measured from outside through the X server with freeze-probe (the
# longest wait for the window's answer to a ping: what the user sees), main-thread processor
# time beside it.
#
#   bench/window/freezes.sh BIN PACKAGE [CORES] [DISPLAY]
#
# BIN is a release build of zaltro, PACKAGE a project package (bench_interaction write N flat
# PATH writes one; it is copied, never changed). CORES pins the application and the probe
# (default 0,1), DISPLAY is the Xvfb display to start (default :22; auto: one Xvfb picks itself). FREEZE_PROBE names the probe
# (default freeze-probe on PATH); FREEZES_SHOT=file.png keeps a screenshot of the window as the
# run leaves it; FREEZES_BODY=R,G,B is the colour a drag of all presses on (default the blue
# picture of the image projects; 26,26,26 for the ink of the text projects); FREEZES_STEPS=save
# runs only the open and FREEZES_SAVES (default 4) rounds of a drag of all and Ctrl+S after it,
# FREEZES_STEPS=save-typed the same with the X position of all typed into the inspector instead
# of the drag (for projects whose elements show nothing to drag).
# The first row tells how long the open took until the window answered every ping at once
# (from the launch; the window first shows some way into it). Needs Xvfb, xdotool, ImageMagick's import and convert, and Python: the Debian
# packages xvfb, xdotool, imagemagick and python3, installed by scripts/deps when one is missing.
# Prints one row per step: its name, ping_max_ms, main_cpu_ms, settled_ms, busy_until_ms. A step
# that changes nothing on screen (a paste or its undo over elements drawn alike) shows settled_ms=-1:
# the probe then watches to its timeout, and main_cpu_ms counts those seconds of rest too (the
# display link's ticks, the answers to the pings, the preview for the next save a second later);
# busy_until_ms says when the main thread last worked hard.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin=$1 package=$2 cores=${3:-0,1} display=${4:-:22}
probe=${FREEZE_PROBE:-freeze-probe}

# Each command this script runs, and the Debian package that brings it.
needed=(Xvfb:xvfb xdotool:xdotool import:imagemagick convert:imagemagick python3:python3)
missing=()
for pair in "${needed[@]}"; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
    echo "freezes.sh needs the Debian packages ${missing[*]}; installing them." >&2
    "$here/../../scripts/deps" "${missing[@]}"
fi
if ! command -v "$probe" >/dev/null 2>&1; then
    echo "No probe \"$probe\": build freeze-probe (it needs libx11-dev, libxext-dev and libxtst-dev) and name it in FREEZE_PROBE." >&2
    exit 1
fi

work=$(mktemp -d)
cp -r "$package" "$work/Big.zaltro"
if [[ $display == auto ]]; then
    # A display Xvfb picks itself and tells: no other run can be handed the same one.
    exec {told}<> <(:)
    Xvfb -displayfd "$told" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    number=
    read -r -t 10 number <&"$told" || true
    exec {told}<&-
    display=${number:+:$number}
else
    Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
fi
export DISPLAY=$display
if [[ -z $display ]] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "Xvfb could not start on ${display:-a display of its own} (another server there?); name a free display." >&2
    rm -rf "$work"
    exit 1
fi
# A home of its own: no window of an earlier session is opened again beside the project.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" taskset -c "$cores" "$bin" "$work/Big.zaltro" >"$work/app.log" 2>&1 &
app=$!
launched=$(date +%s%N)
cleanup() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
window=
for wait in $(seq 1 240); do
    window=$(xdotool search --onlyvisible --name '^Big$' 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] || ! kill -0 "$app" 2>/dev/null && break
    sleep 0.5
done
if [[ -z "$window" ]]; then
    echo "The project's window did not open (the application ended, or two minutes went by); it said:" >&2
    tail -20 "$work/app.log" >&2
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
P=(taskset -c "$cores" "$probe" -p "$app" -w "$window" -r "$X,$Y,$WIDTH,$HEIGHT")

# One row: NAME then the probe's options and action.
row() {
    local name=$1
    shift
    local line
    line=$("${P[@]}" "$@" 2>&1 | tail -1)
    local ping cpu settled busy
    ping=$(sed -n 's/.*ping_max_ms=\([0-9.-]*\).*/\1/p' <<<"$line")
    cpu=$(sed -n 's/.*main_cpu_ms=\([0-9.-]*\).*/\1/p' <<<"$line")
    settled=$(sed -n 's/.*settled_ms=\([0-9.-]*\).*/\1/p' <<<"$line")
    busy=$(sed -n 's/.*busy_until_ms=\([0-9.-]*\).*/\1/p' <<<"$line")
    printf '%-44s ping_max_ms=%-6s main_cpu_ms=%-6s settled_ms=%-8s busy_until_ms=%s\n' "$name" "$ping" "$cpu" "$settled" "$busy"
}
key() { row "$1" -t 5000 key "$2"; row "  a second later" -t 2000 watch 1500; }
# Everything selected again, unmeasured (an undo of a group or a delete leaves nothing selected).
select_all() { "${P[@]}" -t 3000 key ctrl+a >/dev/null; "${P[@]}" -t 2000 watch 1000 >/dev/null; }
canvas_points() {
    # The canvas pane, as the window lays it out at 1280 x 800.
    import -window root "$work/shot.png"
    convert "$work/shot.png" "$work/shot.ppm"
    BODY=${FREEZES_BODY:-} python3 "$here/gesture_points.py" "$work/shot.ppm" $((X + 262)) $((Y + 90)) $((X + 925)) $((Y + 780))
}
# A gesture of all from X Y: a press, six moves 100 ms apart, the release, what follows (with a
# sixth argument, Ctrl+S as a row of that name, before the gesture's Undo); a line saying so when no
# point for it is in sight.
gesture() {
    local name=$1 x=$2 y=$3 dx=$4 dy=$5 save=${6:-} i
    if [[ $x == none || -z $x ]]; then
        printf '%-44s no point to take hold of in sight\n' "$name"
        return 0
    fi
    row "$name: press" -t 500 press "$x" "$y"
    for i in 1 2 3 4 5 6; do
        row "$name: move $i" -s 100 -t 2000 move $((x + dx * i)) $((y + dy * i))
    done
    row "$name: release" -t 500 release
    row "  a second later" -t 3000 watch 2500
    [[ -n $save ]] && key "$save" ctrl+s
    key "  its Undo" ctrl+z
}

# The project opened and drawn: two seconds in a row with every ping answered at once. The open
# ended with the last late answer before them (or as the first quiet watch began).
quiet_at=$(date +%s%N)
for wait in $(seq 1 30); do
    started=$(date +%s%N)
    line=$("${P[@]}" -t 3000 watch 2000 2>&1 | tail -1)
    if grep -q 'ping_late=0 ' <<<"$line"; then
        [[ $wait -eq 1 ]] && quiet_at=$started
        break
    fi
    late=$(sed -n 's/.*answered_by_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    quiet_at=$((started + ${late%.*} * 1000000))
done
printf '%-44s %d ms\n' "open until the window is quiet" $(((quiet_at - launched) / 1000000))
if [[ ${FREEZES_STEPS:-} == save-typed ]]; then
    # Elements that show nothing to drag (the keyframe project's): the inspector's X position of
    # all of them typed instead, then Ctrl+S.
    key "first Ctrl+A of the session" ctrl+a
    for round in $(seq 1 "${FREEZES_SAVES:-4}"); do
        "${P[@]}" -t 2000 click $((X + 1069)) $((Y + 167)) >/dev/null
        xdotool key ctrl+a type "$((40 + round))"
        row "X position of all typed ($round)" -t 3000 key Return
        "${P[@]}" -t 3000 watch 2500 >/dev/null
        key "Ctrl+S after it ($round)" ctrl+s
    done
    grep -c '^Saving' "$work/app.log" | sed 's/^/saves written: /'
    grep '^writing' "$work/app.log" | sort | uniq -c | sed 's/^/  /'
    exit 0
fi
if [[ ${FREEZES_STEPS:-} == save ]]; then
    key "first Ctrl+A of the session" ctrl+a
    for step in 1 2 3 4 5 6; do "${P[@]}" -t 2000 key ctrl+equal >/dev/null; done
    "${P[@]}" -t 3000 watch 1500 >/dev/null
    points=$(canvas_points)
    read -r _ bx by <<<"$(sed -n 1p <<<"$points")"
    for round in $(seq 1 "${FREEZES_SAVES:-4}"); do
        row "drag all $round: press" -t 500 press "$bx" "$by"
        for i in 1 2 3 4 5 6; do
            row "drag all $round: move $i" -s 100 -t 2000 move $((bx + 5 * i)) $((by + 3 * i))
        done
        row "drag all $round: release" -t 500 release
        "${P[@]}" -t 3000 watch 2500 >/dev/null
        bx=$((bx + 30)) by=$((by + 18))
        key "Ctrl+S after a drag of all ($round)" ctrl+s
    done
    grep -c '^Saving' "$work/app.log" | sed 's/^/saves written: /'
    exit 0
fi
key "first Ctrl+A of the session" ctrl+a
key "Zoom Out, all selected" ctrl+minus
key "Zoom In, all selected" ctrl+equal
key "Center Canvas, all selected" ctrl+0
for step in 1 2 3 4 5 6; do "${P[@]}" -t 2000 key ctrl+equal >/dev/null; done
row "  (zoomed in)" -t 3000 watch 1500
points=$(canvas_points)
read -r _ bx by <<<"$(sed -n 1p <<<"$points")"
read -r _ hx hy <<<"$(sed -n 2p <<<"$points")"
read -r _ rx ry <<<"$(sed -n 3p <<<"$points")"
gesture "drag all" "$bx" "$by" 5 3 "Ctrl+S after a drag of all"
gesture "scale all" "$hx" "$hy" -3 -3
gesture "rotate all" "$rx" "$ry" 0 6
for step in 1 2 3 4 5 6; do "${P[@]}" -t 2000 key ctrl+minus >/dev/null; done
row "  (zoomed out)" -t 3000 watch 1500
row "Animate, all selected" -t 3000 click $((X + 730)) $((Y + 51))
row "  a second later" -t 2000 watch 1500
key "Ctrl+A in Animate" ctrl+a
row "Setup, all selected" -t 3000 click $((X + 637)) $((Y + 51))
row "  a second later" -t 2000 watch 1500
key "Ctrl+A" ctrl+a
key "Group" ctrl+g
key "  Undo" ctrl+z
key "  Redo" ctrl+shift+z
key "  Undo" ctrl+z
select_all
key "Bring to Front" ctrl+shift+bracketright
key "  Undo" ctrl+z
select_all
key "Send to Back" ctrl+shift+bracketleft
key "  Undo" ctrl+z
select_all
key "Lock" ctrl+l
key "  Undo" ctrl+z
select_all
key "Copy" ctrl+c
select_all
key "Delete" Delete
key "  Undo" ctrl+z
key "  Redo" ctrl+shift+z
key "  Undo" ctrl+z
select_all
key "Duplicate" ctrl+d
key "  Undo" ctrl+z
key "  Redo" ctrl+shift+z
key "  Undo" ctrl+z
select_all
key "Duplicate in Place" ctrl+alt+d
key "  Undo" ctrl+z
select_all
key "Paste" ctrl+v
key "  Undo" ctrl+z
key "  Redo" ctrl+shift+z
key "  Undo" ctrl+z
key "Save" ctrl+s
row "Select None (click beside the canvas)" -t 3000 click $((X + 254)) $((Y + 400))
row "  a second later" -t 2000 watch 1500
# The window as the run leaves it, to look at (FREEZES_SHOT=file.png).
if [[ -n "${FREEZES_SHOT:-}" ]]; then import -window root "$FREEZES_SHOT"; fi

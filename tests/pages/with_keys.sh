#!/usr/bin/env bash
# Runs one page test while typing real X key events into it, for pages that must read keys the
# way the engine reports them. Run it inside tests/gui_env.sh --wm.
#   with_keys.sh <page test runner> [--ui <served folder>] <root folder> <page path>
#                <start-up script path> <xdotool key chord>...
# The page and the script take turns through the colour of the window's pixel (4, 4): the page
# paints it rgb(n, 255, 0) when it is ready for step n. Step 0 is a click at that pixel, which
# gives the view the keyboard; step n sends the n-th chord.
set -euo pipefail
runner=$1
shift
served=()
if [ "$1" = --ui ]; then
    served=(--ui "$2")
    shift 2
fi
root=$1 page=$2 script=$3
shift 3
"$runner" "${served[@]}" "$root" "$page" "$script" &
pid=$!
give_up() {
    echo "$1"
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    exit 1
}
win=""
for _ in $(seq 400); do
    win=$(xdotool search --onlyvisible --class zorvi_page_test 2>/dev/null | head -1) || true
    [ -z "$win" ] || break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
[ -n "$win" ] || give_up "the test window did not show"
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$win"

# Waits until the page is ready for step $1, or until the runner has ended.
wait_step() {
    local want
    want=$(printf '#%02XFF00' "$1")
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || return 1
        if import -window "$win" -crop 1x1+4+4 -depth 8 txt:- 2>/dev/null | grep -q "$want"; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

wait_step 0 || give_up "the page never got ready for the click"
xdotool mousemove --window "$win" 4 4 click 1
n=1
for chord in "$@"; do
    wait_step "$n" || break
    xdotool key "$chord"
    n=$((n + 1))
done
wait "$pid"

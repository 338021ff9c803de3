#!/usr/bin/env bash
# Runs one page test while typing real X key events into it, for pages that must read keys the
# way the engine reports them. Run it inside tests/gui_env.sh --wm.
#   with_keys.sh <page test runner> <root folder> <page path> <xdotool key chord>...
# Once the runner's window shows, the script clicks into its top-left corner (the test page is
# to start its steps on that press), then sends each chord one second after the last.
set -euo pipefail
runner=$1 root=$2 page=$3
shift 3
"$runner" "$root" "$page" &
pid=$!
finish() { wait "$pid"; }
win=$(timeout 20 xdotool search --sync --onlyvisible --class zorvi_page_test | head -1) || true
if [ -z "$win" ]; then
    echo "the test window did not show"
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    exit 1
fi
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$win"
sleep 1
xdotool mousemove --window "$win" 8 8 click 1
for chord in "$@"; do
    sleep 1
    xdotool key "$chord"
done
finish

#!/usr/bin/env bash
# Runs the whole program in self-test mode inside tests/gui_env.sh and checks its report.
#   selftest_e2e.sh ZORVI_EXECUTABLE one|two
# one: a single display and two passes: exit code 0, the steps of both passes in order, and the
#      saved file a 400 x 300 PNG with only IHDR, IDAT and IEND.
# two: two displays and a limit of two: one capture runs a loop per display, and the two passes
#      they count together end the run.
set -uo pipefail
zorvi=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
work="$ZORVI_TEST_TMP/selftest"
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
export WEBKIT_DISABLE_COMPOSITING_MODE=1

text_pid=""
if [ "$mode" = one ]; then
    # Text inside the recognition region of a 1280 x 720 display (320, 90, 640 x 240).
    /usr/bin/python3 "$here/selftest_text_window.py" "$work/text-ready" 340 100 600 220 &
    text_pid=$!
    for _ in $(seq 200); do [ -e "$work/text-ready" ] && break; sleep 0.05; done
    if [ ! -e "$work/text-ready" ]; then
        echo "FAIL: the text window did not appear"
        kill "$text_pid"
        exit 1
    fi
fi
ZORVI_SELFTEST=2 timeout 120 "$zorvi" 2>"$work/log"
rc=$?
if [ -n "$text_pid" ]; then
    kill "$text_pid"
    wait "$text_pid" 2>/dev/null
fi
echo "--- log (exit code $rc)"
cat "$work/log"
echo "---"
if [ "$rc" != 0 ]; then
    echo "FAIL: exit code $rc, wanted 0"
    exit 1
fi
pngcheck -v "$TMPDIR/zorvi-selftest.png" >"$work/pngcheck" 2>&1
echo "--- pngcheck (exit code $?)"
cat "$work/pngcheck"
exec /usr/bin/python3 "$here/selftest_log_check.py" "$mode" "$work/log" "$TMPDIR/zorvi-selftest.png" \
    "$work/pngcheck"

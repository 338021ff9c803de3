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

ZORVI_SELFTEST=2 timeout 120 "$zorvi" 2>"$work/log"
rc=$?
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

#!/usr/bin/env bash
# How fast and how lean the overlay is, measured from outside the program as a user feels it:
# XTest key and pointer events in, screen pixels (XGetImage) and /proc memory out, in a private
# Xvfb for each screen size (one monitor each). Per size it reports median and 90th percentile
# of: hot key -> first painted mode-bar pixel, magnifier move, rubber band (20 moves a round),
# release -> toolbar, a selection with ten rectangles moved (10 moves a round), Escape ->
# overlay gone from the screen, hot key -> mode-bar pixel 11 s after the last capture (as most
# captures come); and PSS (RSS) summed over the program and every process it started: idle,
# with an overlay open, growth over the further captures, each of three pins, and the pins
# opened and closed one after the other. Beside each timed figure, the median of each stage of
# the program's own trace (ZORVI_TRACE) between the event and the pixel. The machine's load
# (uptime) is printed beside each size: compare runs made under the same load.
#   bench/overlay_bench.sh [--build DIR] [--size WxH]... [--rounds N] [--captures N] [--pins N]
#                          [--peer flameshot] [--no-trace]
# Defaults: the build folder beside this script, 1920x1080 and 3840x2160, 10 rounds after one
# warm-up, 100 further captures, 50 pins. --peer runs that tool beside the program on the same
# screen, its rounds interleaved with the program's, and prints its hot key -> first pixel,
# rubber band and memory with the ratio of each figure (the Debian package is installed when
# missing). --no-trace measures without the trace (it costs a write per stage and a round trip to
# the X server after each paint). Needs the build's zorvi and zorvi_latency_probe
# (-DZORVI_BENCH=ON). Exits 1 when a figure could not be measured (the screen never showed the
# change the probe watches). The timings are not part of `make test`; a smoke run of one round
# at 1280x720 is, so that the script keeps working as the pages change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
sizes=()
rounds=10
captures=100
pins=50
peer=""
trace=1
usage="usage: $0 [--build DIR] [--size WxH]... [--rounds N] [--captures N] [--pins N] [--peer flameshot] [--no-trace]"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --size) sizes+=("$2"); shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --captures) captures=$2; shift 2 ;;
        --pins) pins=$2; shift 2 ;;
        --peer) peer=$2; shift 2 ;;
        --no-trace) trace=0; shift ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160)
build=$(realpath "$build")
for bin in zorvi zorvi_latency_probe; do
    [ -x "$build/$bin" ] || { echo "missing $build/$bin: build it first" >&2; exit 2; }
done
case "$peer" in
    "") ;;
    flameshot)
        if ! command -v flameshot >/dev/null; then
            apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends flameshot >&2
        fi ;;
    *) echo "unknown peer $peer: flameshot is the one known" >&2; exit 2 ;;
esac
out=$(mktemp)
traces=$(mktemp -d)
trap 'rm -rf "$out" "$out.err" "$traces"' EXIT
failed=0
echo "| screen | figure | n | median ms / MB | p90 ms |"
echo "|---|---|---|---|---|"
for size in "${sizes[@]}"; do
    echo "| $size | load before: $(cut -d' ' -f1-3 /proc/loadavg) | | | |"
    env=()
    [ "$trace" = 1 ] && env=(ZORVI_TRACE="$traces/$size.trace")
    if ! env "${env[@]}" "$here/../tests/gui_env.sh" --screen "$size" -- /usr/bin/python3 \
        "$here/overlay_run.py" "$build/zorvi" "$build/zorvi_latency_probe" "$rounds" \
        "$captures" "$pins" "$size" $peer >"$out" 2>"$out.err"; then
        failed=1
        echo "| $size | the run failed: $(grep -v '^|' "$out.err" | tail -1) | | | |"
    fi
    grep '^|' "$out" || true
    echo "| $size | load after: $(cut -d' ' -f1-3 /proc/loadavg) | | | |"
done
exit $failed

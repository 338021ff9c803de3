#!/usr/bin/env bash
# The latency from the capture hot key to the overlay, at 1920 x 1080 and at 3840 x 2160 (one
# monitor each, a private Xvfb each), measured from outside through X events and from the
# program's own log. Targets: median at most 80 ms at 1920 x 1080 and 200 ms at 3840 x 2160.
#   bench/latency.sh [build folder] [rounds]
# Needs the build's zorvi and zorvi_latency_probe (benchmarks on: -DZORVI_BENCH=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-20}
for bin in zorvi zorvi_latency_probe; do
    [ -x "$build/$bin" ] || { echo "missing $build/$bin: build it first" >&2; exit 2; }
done
echo "| screen | figure | n | median ms | p95 ms |"
echo "|---|---|---|---|---|"
for size in 1920x1080 3840x2160; do
    "$here/../tests/gui_env.sh" --screen "$size" -- /usr/bin/python3 "$here/latency_run.py" \
        "$build/zorvi" "$build/zorvi_latency_probe" "$rounds" "$size" 2>/dev/null | grep '^|' ||
        echo "| $size | the run failed | | | |"
done

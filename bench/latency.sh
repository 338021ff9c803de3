#!/usr/bin/env bash
# The latency from the capture hot key to the overlay, at 1920 x 1080 and at 3840 x 2160 (one
# monitor each, a private Xvfb each), measured from outside through X events and from the
# program's own log, for each way a frame can reach the page:
#   mapped  the web extension lays the page's buffer over the frame's memfd (the default)
#   copied  the extension copies the memfd once (an engine that keeps its gigacage)
#   scheme  no extension: the frame is streamed through the zorvi:// scheme (a copy of the
#           executable outside the build folder finds no extension, as there is no install step)
# Targets: median at most 40 ms at 1920 x 1080 and 80 ms at 3840 x 2160; get_frame ("IPC
# fetch") at most 3 ms and 8 ms.
# Then the same first show in a Wayland session (headless sway, tests/wayland_env.sh, one
# 1920 x 1080 output) with each capture path, started as a Wayland desktop's own shortcut starts
# it (a second start with ZORVI_CAPTURE=1) and seen through grim (bench/wayland_latency_run.py);
# "wayland" among the transports runs only those rows, "none" skips them.
#   bench/latency.sh [build folder] [rounds] [transports...]
# Needs the build's zorvi and zorvi_latency_probe (benchmarks on: -DZORVI_BENCH=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-20}
shift $(($# > 2 ? 2 : $#))
transports=("$@")
[ ${#transports[@]} -gt 0 ] || transports=(mapped copied scheme wayland)
wayland=0
x11=()
for t in "${transports[@]}"; do
    case $t in
    wayland) wayland=1 ;;
    none) ;;
    *) x11+=("$t") ;;
    esac
done
for bin in zorvi zorvi_latency_probe; do
    [ -x "$build/$bin" ] || { echo "missing $build/$bin: build it first" >&2; exit 2; }
done
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
cp "$build/zorvi" "$outside/zorvi"
echo "| screen | transport | figure | n | median ms | p95 ms |"
echo "|---|---|---|---|---|---|"
for size in 1920x1080 3840x2160; do
    for transport in "${x11[@]}"; do
        binary=$build/zorvi
        cage=0
        case $transport in
        mapped) ;;
        copied) cage=1 ;;
        scheme) binary=$outside/zorvi ;;
        *) echo "unknown transport $transport" >&2; exit 2 ;;
        esac
        GIGACAGE_ENABLED=$cage "$here/../tests/gui_env.sh" --screen "$size" -- /usr/bin/python3 \
            "$here/latency_run.py" "$binary" "$build/zorvi_latency_probe" "$rounds" \
            "$size | $transport" 2>/dev/null | grep '^|' ||
            echo "| $size | $transport | the run failed | | | |"
    done
done
if [ "$wayland" = 1 ]; then
    for path in screencopy portal; do
        extra=()
        [ "$path" = portal ] && extra=(--portal)
        "$here/../tests/wayland_env.sh" --outputs 1920x1080+0+0 "${extra[@]}" -- \
            env ZORVI_WAYLAND_CAPTURE=$path /usr/bin/python3 "$here/wayland_latency_run.py" \
            "$build/zorvi" "$rounds" "1920x1080 | Wayland $path" 2>/dev/null | grep '^|' ||
            echo "| 1920x1080 | Wayland $path | the run failed | | | |"
    done
fi

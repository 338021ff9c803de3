#!/bin/sh
# The overlay page's script time per pointer event in the engine, at 1920x1080 and 3840x2160.
# Usage: [ZORVI_UI=<served pages folder>] bench/overlay_script_times.sh <build folder>
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 <build folder>}
exec "$here/tests/gui_env.sh" -- "$build/zorvi_page_test" --ui "${ZORVI_UI:-$build/generated/ui}" "$here" \
    /bench/overlay_script_times.html /tests/pages/frame_host.js

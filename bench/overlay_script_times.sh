#!/bin/sh
# The overlay page's script time per pointer event in the engine, for a frame of one size.
# Usage: [ZORVI_UI=<served pages folder>] bench/overlay_script_times.sh <build folder> [WxH]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 <build folder>}
ui=${ZORVI_UI:-$build/generated/ui}
exec "$here/tests/gui_env.sh" -- "$build/zorvi_page_test" --ui "$ui" "$here" \
    "/tests/pages/suite.html?/bench/overlay_script_times.js&${2:-1920x1080}" \
    /tests/pages/frame_host.js

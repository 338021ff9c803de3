#!/usr/bin/env bash
# Starts Zorvi on the current X display, or on a private Xvfb when there is none.
set -euo pipefail
bin=${1:?usage: run_zorvi.sh path/to/zorvi}
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$bin"
fi
num=${ZORVI_XVFB_DISPLAY:-77}
echo "No X display found: starting a private Xvfb on :$num (1920x1080)." >&2
Xvfb ":$num" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$num"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "Zorvi runs on DISPLAY=:$num; press Ctrl+C to stop it." >&2
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    NO_AT_BRIDGE=1 dbus-run-session -- "$bin"
else
    NO_AT_BRIDGE=1 "$bin"
fi

#!/usr/bin/env bash
# Runs one GUI test command inside its own Xvfb and session bus, with temporary XDG folders.
#   tests/gui_env.sh [--monitors WxH+X+Y,...] [--screen WxH] [--wm [openbox|picom]] [--scale N]
#                    -- command args...
# The monitors become XRandR monitors with xrandr --setmonitor; the command sees DISPLAY,
# ZORVI_TEST_TMP (a scratch folder removed afterwards), the XDG variables and ZORVI_TEST_WM (none,
# openbox or picom). --wm alone is openbox, a stacking window manager; picom is the compositing
# manager picom over openbox. --scale sets GTK's window scale (GDK_SCALE).
set -euo pipefail
screen=1920x1080
monitors=""
wm=none
scale=""
while [ $# -gt 0 ]; do
    case "$1" in
        --screen) screen=$2; shift 2 ;;
        --monitors) monitors=$2; shift 2 ;;
        --wm)
            case "${2:-}" in
                openbox | picom) wm=$2; shift 2 ;;
                *) wm=openbox; shift ;;
            esac ;;
        --scale) scale=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
tmp=$(mktemp -d /tmp/zorvi-gui.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    # Helper processes of a killed program (WebKit's) may still write their caches for a moment.
    for _ in 1 2 3 4 5; do
        rm -rf "$tmp" 2>/dev/null && return 0
        sleep 0.5
    done
    echo "gui_env.sh: could not remove $tmp" >&2
}
trap cleanup EXIT
# A free display number: the lock file tells which are taken.
num=$((100 + RANDOM % 800))
while [ -e "/tmp/.X${num}-lock" ]; do num=$((num + 1)); done
Xvfb ":$num" -screen 0 "${screen}x24" -noreset -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$num"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
if [ -n "$monitors" ]; then
    # The first monitor takes over the server's one output and is the primary monitor; without
    # that the server would also list the whole screen as a monitor of its own beside them.
    output=$(xrandr --query | awk '/ connected/ { print $1; exit }')
    i=0
    IFS=',' read -ra mons <<<"$monitors"
    for m in "${mons[@]}"; do
        w=${m%%x*}; rest=${m#*x}; h=${rest%%+*}; pos=${rest#*+}; x=${pos%%+*}; y=${pos#*+}
        name=ZORVI$i claim=none
        if [ "$i" = 0 ]; then
            name="*$name" # xrandr's mark of the primary monitor
            [ -n "$output" ] && claim=$output
        fi
        xrandr --setmonitor "$name" "${w}/300x${h}/200+${x}+${y}" "$claim" >/dev/null
        i=$((i + 1))
    done
fi
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
if [ "$wm" != none ]; then
    # The desktop default configuration (its key bindings: Alt+F4 closes a window).
    openbox --config-file /etc/xdg/openbox/rc.xml >"$tmp/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do wm_ready && break; sleep 0.05; done
    wm_ready || { echo "gui_env.sh: openbox did not start" >&2; exit 1; }
fi
if [ "$wm" = picom ]; then
    # XRender: no GL under Xvfb. No shadows or fading, so that pixels read back are the windows'.
    picom --config /dev/null --backend xrender >"$tmp/picom.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 30); do
        /usr/bin/python3 -c 'import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
sys.exit(0 if Gdk.Screen.get_default().is_composited() else 1)' 2>/dev/null && break
        sleep 0.1
    done
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "gui_env.sh: picom did not start" >&2; exit 1; }
fi
[ -n "$scale" ] && export GDK_SCALE="$scale"
mkdir -p "$tmp/home" "$tmp/config" "$tmp/cache" "$tmp/data"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_DATA_HOME="$tmp/data" ZORVI_TEST_TMP="$tmp" NO_AT_BRIDGE=1 ZORVI_TEST_WM="$wm"
unset DBUS_SESSION_BUS_ADDRESS
# An X11 test: started from a Wayland desktop's terminal, GTK would take that desktop instead.
unset WAYLAND_DISPLAY
set +e
dbus-run-session -- "$@"
rc=$?
set -e
exit $rc

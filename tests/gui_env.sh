#!/usr/bin/env bash
# Runs one GUI test command inside its own Xvfb and session bus, with temporary XDG folders.
#   tests/gui_env.sh [--monitors WxH+X+Y,...] [--screen WxH] [--scale N]
#                    [--wm [openbox|picom|kwin|mutter|xfwm4]] [--layout XKB] -- command args...
# The monitors become XRandR monitors with xrandr --setmonitor; the command sees DISPLAY,
# ZORVI_TEST_TMP (a scratch folder removed afterwards), the XDG variables and ZORVI_TEST_WM (none
# or the window manager's name). --wm alone is openbox, a stacking window manager; picom is the
# compositing manager picom over openbox; kwin (kwin_x11), mutter (mutter --x11) and xfwm4 (with
# its compositor on) are the desktops' own compositing window managers, each with a session bus
# of its own. --layout sets the keyboard layout (setxkbmap) before the command starts. --scale
# sets GTK's window scale (GDK_SCALE).
set -euo pipefail
screen=1920x1080
monitors=""
wm=none
scale=""
layout=""
while [ $# -gt 0 ]; do
    case "$1" in
        --screen) screen=$2; shift 2 ;;
        --monitors) monitors=$2; shift 2 ;;
        --wm)
            case "${2:-}" in
                openbox | picom | kwin | mutter | xfwm4) wm=$2; shift 2 ;;
                *) wm=openbox; shift ;;
            esac ;;
        --scale) scale=$2; shift 2 ;;
        --layout) layout=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
tmp=$(mktemp -d /tmp/zorvi-gui.XXXXXX)
pids=()
cleanup() {
    # The last started first: a window manager ends before the server it manages.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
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
mkdir -p "$tmp/home" "$tmp/config" "$tmp/cache" "$tmp/data"
# Before the window manager: the desktops' window managers keep their settings under these.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_DATA_HOME="$tmp/data" NO_AT_BRIDGE=1
# An X11 test: started from a Wayland desktop's terminal, GTK would take that desktop instead.
unset WAYLAND_DISPLAY
unset DBUS_SESSION_BUS_ADDRESS
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
# Whether a compositing manager owns the screen's compositing selection.
composited() {
    /usr/bin/python3 -c 'import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
sys.exit(0 if Gdk.Screen.get_default().is_composited() else 1)' 2>/dev/null
}
# Starts a window manager in the background and waits until it manages the screen (and, for a
# compositing one, composites it); its log goes to $tmp/NAME.log.
start_wm() {
    local name=$1 seconds=$2 compositing=$3
    shift 3
    "$@" >"$tmp/$name.log" 2>&1 &
    pids+=($!)
    local i
    for i in $(seq $((seconds * 20))); do
        if wm_ready && { [ "$compositing" = no ] || composited; }; then
            return 0
        fi
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    echo "gui_env.sh: $name did not start" >&2
    cat "$tmp/$name.log" >&2
    exit 1
}
# The desktops' window managers talk to their session services over a bus: one of their own,
# apart from the command's, ended with them.
wm_bus() {
    local address
    address=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=3 \
        3>"$tmp/wm-bus.pid")
    pids+=("$(cat "$tmp/wm-bus.pid")")
    export DBUS_SESSION_BUS_ADDRESS="$address"
}
case "$wm" in
    openbox | picom)
        # The desktop default configuration (its key bindings: Alt+F4 closes a window).
        start_wm openbox 10 no openbox --config-file /etc/xdg/openbox/rc.xml
        if [ "$wm" = picom ]; then
            # XRender: no GL under Xvfb. No shadows or fading, so that pixels read back are the
            # windows'.
            start_wm picom 10 yes picom --config /dev/null --backend xrender
        fi ;;
    kwin)
        # Its default compositor draws with OpenGL, here Mesa's software rasteriser.
        wm_bus
        start_wm kwin 30 yes kwin_x11 --replace ;;
    mutter)
        wm_bus
        start_wm mutter 30 yes mutter --x11 --replace ;;
    xfwm4)
        wm_bus
        start_wm xfwm4 30 yes xfwm4 --replace --compositor=on ;;
esac
unset DBUS_SESSION_BUS_ADDRESS
if [ -n "$layout" ]; then
    setxkbmap "$layout"
fi
[ -n "$scale" ] && export GDK_SCALE="$scale"
export ZORVI_TEST_TMP="$tmp" ZORVI_TEST_WM="$wm"
set +e
dbus-run-session -- "$@"
rc=$?
set -e
exit $rc

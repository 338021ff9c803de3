#!/usr/bin/env bash
# Runs one test command inside a headless Wayland session of its own: sway on the headless
# backend with a software renderer, a private session bus and temporary XDG folders.
#   tests/wayland_env.sh [--outputs WxH+X+Y,...] [--xwayland] [--portal] -- command args...
# --outputs lays out the compositor's outputs (default one 1920x1080+0+0); --xwayland starts
# XWayland and gives the command its DISPLAY as ZORVI_TEST_X_DISPLAY; --portal starts PipeWire
# so that the Screenshot portal (xdg-desktop-portal with its wlroots backend, started by the bus
# on demand) can answer. The command sees WAYLAND_DISPLAY, SWAYSOCK, ZORVI_TEST_TMP (a scratch
# folder removed afterwards), the XDG variables and ZORVI_TEST_OUTPUTS.
#
# sway refuses to run as root, so as root the whole session, the command included, runs as an
# ordinary user: in a user namespace of its own where root is user 1000 (unshare; the files stay
# root's, so a checkout only root can read still works), or where the system allows no such
# namespace, as the unprivileged user nobody (setpriv; the checkout must then be readable by
# nobody). Nothing is added to the machine. As any other user it runs as that user.
set -euo pipefail
outputs=1920x1080+0+0
xwayland=0
portal=0
while [ $# -gt 0 ]; do
    case "$1" in
        --outputs) outputs=$2; shift 2 ;;
        --xwayland) xwayland=1; shift ;;
        --portal) portal=1; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
if [ "${ZORVI_WAYLAND_INNER:-}" != 1 ]; then
    tmp=$(mktemp -d /tmp/zorvi-wl.XXXXXX)
    chmod 0755 "$tmp"
    cleanup() {
        for _ in 1 2 3 4 5; do
            rm -rf "$tmp" 2>/dev/null && return 0
            sleep 0.5
        done
        echo "wayland_env.sh: could not remove $tmp" >&2
    }
    trap cleanup EXIT
    run_as=()
    if [ "$(id -u)" = 0 ]; then
        if unshare --user --map-user=1000 --map-group=1000 true 2>/dev/null; then
            run_as=(unshare --user --map-user=1000 --map-group=1000)
        else
            uid=$(id -u nobody)
            gid=$(id -g nobody)
            run_as=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
            chown "$uid:$gid" "$tmp"
            if ! "${run_as[@]}" test -r "$here/wayland_env.sh"; then
                echo "wayland_env.sh: nobody cannot read $here, and this system allows no user" \
                     "namespace; the Wayland tests need one of them" >&2
                exit 1
            fi
        fi
    fi
    set +e
    # A clean environment: nothing of the caller's desktop session leaks in.
    "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        ZORVI_WAYLAND_INNER=1 ZORVI_TEST_TMP="$tmp" \
        ${MESA_SHADER_CACHE_DISABLE:+MESA_SHADER_CACHE_DISABLE=$MESA_SHADER_CACHE_DISABLE} \
        ${GSETTINGS_BACKEND:+GSETTINGS_BACKEND=$GSETTINGS_BACKEND} \
        dbus-run-session -- "$here/wayland_env.sh" --outputs "$outputs" \
        $([ "$xwayland" = 1 ] && echo --xwayland) $([ "$portal" = 1 ] && echo --portal) \
        -- "$@"
    rc=$?
    set -e
    exit $rc
fi

# Inside the private bus, as the session's user.
tmp=$ZORVI_TEST_TMP
mkdir -p "$tmp/runtime" "$tmp/home" "$tmp/config" "$tmp/cache" "$tmp/data"
chmod 0700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config" \
    XDG_CACHE_HOME="$tmp/cache" XDG_DATA_HOME="$tmp/data" XDG_CURRENT_DESKTOP=sway \
    XDG_SESSION_TYPE=wayland NO_AT_BRIDGE=1
pids=()
stop_all() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop_all EXIT
IFS=',' read -ra outs <<<"$outputs"
first=${outs[0]}
mode() { echo "${1%%+*}"; }
position() { local pos=${1#*+}; echo "${pos%%+*} ${pos#*+}"; }
{
    echo "output HEADLESS-1 mode $(mode "$first") position $(position "$first")"
    if [ "$xwayland" = 1 ]; then
        echo "xwayland force"
        echo "exec sh -c 'echo \$DISPLAY > $tmp/x-display'"
    else
        echo "xwayland disable"
    fi
    # Plain frames: nothing of sway's own draws over the windows under test.
    echo "default_border none"
    echo "default_floating_border none"
    echo "focus_follows_mouse yes"
} >"$tmp/sway.conf"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$tmp/sway.conf" >"$tmp/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
    sock=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1 || true)
    [ -n "$sock" ] && ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1 && break
    sleep 0.05
done
[ -n "${sock:-}" ] || { echo "wayland_env.sh: sway did not start" >&2; cat "$tmp/sway.log" >&2; exit 1; }
export SWAYSOCK=$sock
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* | grep -v lock | head -1)")
export WAYLAND_DISPLAY
for _ in $(seq 100); do swaymsg -t get_version >/dev/null 2>&1 && break; sleep 0.05; done
n=1
for o in "${outs[@]:1}"; do
    n=$((n + 1))
    swaymsg create_output >/dev/null
    swaymsg output "HEADLESS-$n" mode "$(mode "$o")" position $(position "$o") >/dev/null
done
if [ "$xwayland" = 1 ]; then
    for _ in $(seq 200); do [ -s "$tmp/x-display" ] && break; sleep 0.05; done
    ZORVI_TEST_X_DISPLAY=$(cat "$tmp/x-display" 2>/dev/null || true)
    [ -n "$ZORVI_TEST_X_DISPLAY" ] || { echo "wayland_env.sh: XWayland did not start" >&2; exit 1; }
    export ZORVI_TEST_X_DISPLAY
fi
if [ "$portal" = 1 ]; then
    pipewire >"$tmp/pipewire.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
fi
# Services the bus starts on demand (the portals) see the session.
dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
export ZORVI_TEST_OUTPUTS=$outputs
set +e
"$@"
rc=$?
set -e
exit $rc

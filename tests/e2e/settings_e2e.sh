#!/usr/bin/env bash
# The settings window and the configured language, end to end, one scenario a run, inside
# tests/gui_env.sh:
#   tests/gui_env.sh -- tests/e2e/settings_e2e.sh SCENARIO [path/to/zorvi]
# zh-at-start: a config file with language "zh" written before start, ZORVI_OPEN_SETTINGS set:
#   the menu shows the Chinese texts, the window opens titled "Zorvi 设置" and the start-up log
#   reports it.
# menu-twice: no config file: the menu's settings entry opens one window titled "Zorvi Settings";
#   a second click brings the same window back instead of building another.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scenario=${1:?name a scenario: zh-at-start or menu-twice}
bin=$(realpath "${2:-$here/../../build/zorvi}")
: "${ZORVI_TEST_TMP:?run this script through tests/gui_env.sh}"
export LC_ALL=C.UTF-8

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$ZORVI_TEST_TMP"/*.log; do
        [ -e "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local secs=$1
    shift
    for _ in $(seq $((secs * 20))); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# The labels of the windows whose title contains "Zorvi", one a line.
zorvi_titles() {
    local w
    for w in $(xdotool search --name Zorvi 2>/dev/null); do
        xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
    done
}

has_title() { zorvi_titles | grep -qxF "$1"; }

title_count() { zorvi_titles | grep -cxF "$1" || true; }

# Starts the watcher (clicking the entry $2 $3 times when $2 is not empty), then Zorvi with the
# rest of the arguments as environment assignments. Zorvi's standard error goes to $1.log.
start() {
    local name=$1 click=$2 count=$3
    shift 3
    local menu="$ZORVI_TEST_TMP/$name.menu"
    local args=("$menu")
    [ -n "$click" ] && args+=(--click "$click" "$count")
    /usr/bin/python3 "$here/settings_sni_watcher.py" "${args[@]}" \
        2>"$ZORVI_TEST_TMP/$name-watcher.log" &
    watcher_pid=$!
    pids+=($!)
    wait_for 10 test -e "$menu.ready" || fail "$name: the status-item watcher did not start"
    env "$@" "$bin" 2>"$ZORVI_TEST_TMP/$name.log" &
    zorvi_pid=$!
    pids+=($!)
}

stop() {
    kill "$zorvi_pid" "$watcher_pid" 2>/dev/null || true
    wait "$zorvi_pid" "$watcher_pid" 2>/dev/null || true
}

check_log_clean() {
    local log=$1
    if ! /usr/bin/python3 "$here/e2e_support.py" "$log"; then
        fail "unexpected error line in $log"
    fi
}

zh_at_start() {
    config_dir="$XDG_CONFIG_HOME/app.zorvi.desktop"
    mkdir -p "$config_dir"
    cat >"$config_dir/config.json" <<'JSON'
{
  "general": { "language": "zh", "launch_at_login": false },
  "hotkeys": { "capture": "Ctrl+Alt+Z" }
}
JSON
    start zh "" 0 ZORVI_OPEN_SETTINGS=
    log="$ZORVI_TEST_TMP/zh.log"
    wait_for 20 grep -q '^\[zorvi\] 设置窗口：' "$log" || fail "no settings line in the start-up log"
    grep -qxE '\[zorvi\] 设置窗口：outer_size=[0-9]+x[0-9]+ visible=true' "$log" ||
        fail "settings line does not report a visible window: $(grep 设置窗口 "$log")"
    grep -qxF "[zorvi] 已启动。托盘菜单可退出。配置：$config_dir/config.json" "$log" ||
        fail "the start-up line names another config file"
    wait_for 30 has_title "Zorvi 设置" || fail "no window titled Zorvi 设置: $(zorvi_titles)"
    wait_for 30 test -e "$ZORVI_TEST_TMP/zh.menu" || fail "the status item never registered"
    expected_menu=$'截图  Ctrl+Alt+Z\n---\n设置…\n---\n退出 Zorvi'
    [ "$(cat "$ZORVI_TEST_TMP/zh.menu")" = "$expected_menu" ] ||
        fail "menu texts: $(cat "$ZORVI_TEST_TMP/zh.menu")"
    check_log_clean "$log"
    stop
}

menu_twice() {
    start en "Settings…" 2
    log="$ZORVI_TEST_TMP/en.log"
    wait_for 30 test -e "$ZORVI_TEST_TMP/en.menu" || fail "the status item never registered"
    expected_menu=$'Capture  Super+Shift+A\n---\nSettings…\n---\nQuit Zorvi'
    [ "$(cat "$ZORVI_TEST_TMP/en.menu")" = "$expected_menu" ] ||
        fail "menu texts: $(cat "$ZORVI_TEST_TMP/en.menu")"
    wait_for 30 has_title "Zorvi Settings" || fail "the settings entry opened no window: $(zorvi_titles)"
    clicks="$ZORVI_TEST_TMP/en.menu.clicks"
    wait_for 10 bash -c "[ \"\$(wc -l <'$clicks' 2>/dev/null)\" -ge 2 ]" || fail "the second click was not sent"
    sleep 1
    [ "$(title_count "Zorvi Settings")" = 1 ] ||
        fail "the second click left $(title_count "Zorvi Settings") settings windows"
    if grep -q '设置窗口：' "$log"; then
        fail "the start-up settings line appeared without ZORVI_OPEN_SETTINGS"
    fi
    check_log_clean "$log"
    stop
}

case "$scenario" in
    zh-at-start) zh_at_start ;;
    menu-twice) menu_twice ;;
    *) fail "no scenario $scenario" ;;
esac
echo "settings e2e $scenario: passed"

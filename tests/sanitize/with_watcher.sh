#!/usr/bin/env bash
# Runs a scenario with a StatusNotifierWatcher on the session bus, as on a desktop with a
# status-item host, for the sanitized program.
#   with_watcher.sh COMMAND...
# Without a watcher, libayatana-appindicator falls back to a legacy tray icon whose set-up reads
# past the end of GTK's icon search path (it walks the NULL-terminated list on until it finds its
# own folder); whether that read reaches an unmapped page depends on the heap, and under ASan's
# heap it often does. The no-host path is left to the plain build's scenarios until the tray side
# of hardening item 10 covers it.
set -uo pipefail
here=$(cd "$(dirname "$0")/../e2e" && pwd)
menu="$ZORVI_TEST_TMP/sanitized-watcher-menu"
/usr/bin/python3 "$here/settings_sni_watcher.py" "$menu" 2>"$ZORVI_TEST_TMP/sanitized-watcher.log" &
watcher=$!
for _ in $(seq 100); do
    [ -e "$menu.ready" ] && break
    sleep 0.1
done
if [ ! -e "$menu.ready" ]; then
    echo "FAIL: the status-item watcher did not start"
    cat "$ZORVI_TEST_TMP/sanitized-watcher.log"
    kill "$watcher"
    exit 1
fi
"$@"
rc=$?
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
exit "$rc"

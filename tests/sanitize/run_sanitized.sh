#!/usr/bin/env bash
# Runs one end-to-end scenario against the program built with ASan and UBSan, and fails when any
# of our processes wrote a sanitizer report, whether or not the scenario noticed it. ASan's and
# LSan's reports go to files, not to standard error, so that a scenario's own checks of the log
# stay as they are. UBSan's still reach standard error in a program that has ASan too; every
# scenario fails on such an error line, and on the exit code of the abort that follows it.
#   run_sanitized.sh REPORT_FOLDER COMMAND...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reports=$1
shift
rm -rf "$reports"
mkdir -p "$reports"
# Leaks are checked when the program returns from main (the self-test does; a scenario that ends
# it with a signal gets the memory checks only). GTK, GLib, WebKit and fontconfig keep caches for
# the life of the process: lsan.supp names them. The libraries carry no frame pointers, so a leak's
# stack is walked the slow way: the fast walk stops in the first library frame, before the frames
# that tell a library's own memory from ours.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0:log_path=$reports/asan:log_exe_name=1${ZORVI_EXTRA_ASAN_OPTIONS:+:$ZORVI_EXTRA_ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan:log_exe_name=1"
# The sanitized program runs slower; the scenarios' own waits are long enough for it.
"$@"
rc=$?
shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
    for f in "${found[@]}"; do
        echo "--- $f"
        cat "$f"
    done
    # A report of leaks that are all suppressed still names them; only unsuppressed ones fail.
    if grep -l -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "${found[@]}" >/dev/null; then
        echo "FAIL: a sanitizer reported a fault"
        exit 1
    fi
fi
exit "$rc"

#!/usr/bin/env bash
# Runs one fuzz target: every input of its corpus in the tree first (the seeds and every input
# that ever crashed, which therefore rerun as regression inputs), then new inputs for
# FUZZ_SECONDS (default 20). New corpus entries and crash files go to the work folder, never into
# the tree. Fails on a crash, a leak, a sanitizer report, a slow input or running out of memory.
#   run_fuzz.sh TARGET CORPUS WORK
set -uo pipefail
target=$1
corpus=$2
work=$3
seconds=${FUZZ_SECONDS:-20}
mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
# clang-14's own symbolizer (llvm-14) names the frames of a report.
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$corpus"
rc=$?
if [ "$rc" != 0 ]; then
    echo "FAIL: $(basename "$target") exited with $rc; the input is in $work/artifacts/." >&2
    echo "Copy it into $corpus so that it reruns from now on, then mend the fault." >&2
fi
exit "$rc"

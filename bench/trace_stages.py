"""The program's stage trace (ZORVI_TRACE, base/stage_trace.h) set beside the probe's events.

Each line of the trace is "<µs on CLOCK_MONOTONIC> <process> <pid> <stage>[ <detail>]"; the probe
(bench/latency_probe.cpp) answers each event with the moment it went out on the same clock. For
one event at t0 whose effect the probe saw at t0 + ms, a stage's time is the offset from t0 of
its first line after t0 (for the input and the page's stages), or of its last line before the
effect was seen (for the paints, of which only the last one shows it). `medians` gives, per
stage in the order of the road, the median over the events and in how many of them it was
seen.
"""
import statistics

# Stages whose last line before the effect counts: a move can be painted more than once, and the
# paint that shows it is the last one.
LAST = {"invalidated", "draw_start", "drawn", "on_server"}


def read(path):
    """The lines of the trace as (µs, stage, detail) in time order; [] without a file."""
    lines = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split(" ", 4)
                if len(parts) >= 4 and parts[0].isdigit():
                    lines.append((int(parts[0]), parts[3], parts[4] if len(parts) > 4 else ""))
    except OSError:
        return []
    lines.sort(key=lambda line: line[0])
    return lines


def event_stages(lines, t0_us, seen_ms, slack_ms=1.0):
    """{stage: ms after t0} for one event whose effect was seen seen_ms after t0_us."""
    end = t0_us + (seen_ms + slack_ms) * 1000
    stages = {}
    for t, stage, _ in lines:
        if t < t0_us:
            continue
        if t > end:
            break
        ms = (t - t0_us) / 1000
        if stage in LAST or stage not in stages:
            stages[stage] = ms
    return stages


def medians(lines, events):
    """[(stage, median ms, seen in how many events)] over events [(t0_us, seen_ms)], in the
    order in which the stages first come."""
    per_stage = {}
    order = []
    for t0, seen in events:
        for stage, ms in sorted(event_stages(lines, t0, seen).items(), key=lambda kv: kv[1]):
            if stage not in per_stage:
                per_stage[stage] = []
                order.append(stage)
            per_stage[stage].append(ms)
    order.sort(key=lambda s: statistics.median(per_stage[s]))
    return [(s, statistics.median(per_stage[s]), len(per_stage[s])) for s in order]


def text(rows, events):
    """One line: "stage median (seen/events), ..."."""
    return ", ".join("%s %.1f%s" % (s, ms, "" if n == events else " (%d/%d)" % (n, events))
                     for s, ms, n in rows)

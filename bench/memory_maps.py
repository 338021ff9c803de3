#!/usr/bin/env python3
"""Where a running program's memory is: per process and per mapping.

    bench/memory_maps.py PID [--top N]

For PID and every process below it: PSS, anonymous memory and RSS from /proc/PID/smaps_rollup,
then the N mappings with the most PSS from /proc/PID/smaps, summed by file (anonymous mappings
by their name, "[heap]", "[anon]", ...), with the private part beside each. The PSS summed over
the processes is the figure bench/overlay_bench.sh reports; this breaks it down.
"""
import argparse
import os
import re


def children(pid):
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def tree(pid):
    out = [pid]
    for c in children(pid):
        out += tree(c)
    return out


def rollup(pid):
    fields = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m:
                fields[m.group(1)] = int(m.group(2))
    return fields


def by_mapping(pid):
    """{name: [pss, private, anonymous]} in kB."""
    sums = {}
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$", line)
            if head:
                name = head.group(1).strip() or "[anon]"
                # Memory files of the engine and of ours carry a per-instance suffix.
                name = re.sub(r"^/memfd:(\S+).*", r"memfd:\1", name)
                sums.setdefault(name, [0, 0, 0])
                continue
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if not m or name is None:
                continue
            key, kb = m.group(1), int(m.group(2))
            if key == "Pss":
                sums[name][0] += kb
            elif key in ("Private_Clean", "Private_Dirty"):
                sums[name][1] += kb
            elif key == "Anonymous":
                sums[name][2] += kb
    return sums


def comm(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pid", type=int)
    parser.add_argument("--top", type=int, default=12)
    args = parser.parse_args()
    total_pss = total_anon = 0
    for pid in tree(args.pid):
        try:
            r = rollup(pid)
            maps = by_mapping(pid)
            name = comm(pid)
        except OSError:
            continue
        total_pss += r.get("Pss", 0)
        total_anon += r.get("Anonymous", 0)
        print("%d %s: PSS %.1f MB, anonymous %.1f MB, RSS %.1f MB" % (
            pid, name, r.get("Pss", 0) / 1024, r.get("Anonymous", 0) / 1024,
            r.get("Rss", 0) / 1024))
        top = sorted(maps.items(), key=lambda kv: -kv[1][0])[:args.top]
        for mapping, (pss, private, anon) in top:
            print("    %7.1f PSS %7.1f private %7.1f anonymous  %s" % (
                pss / 1024, private / 1024, anon / 1024, mapping))
    print("all: PSS %.1f MB, anonymous %.1f MB" % (total_pss / 1024, total_anon / 1024))


if __name__ == "__main__":
    main()

"""The overlay's shows while the text recogniser loads its models, run inside tests/gui_env.sh.

    recognizer_load_run.py PROBE SAMPLES QUIET_S BINARY...

For each sample and each binary in turn, a fresh program: the hot key opens the overlay (its
first show, the models not loaded), Escape closes it, the hot key opens it again at once (the
models load now, below the user's priority, started by the first show) and Escape closes it;
each hot key -> first overlay pixel is timed from outside (bench/latency_probe.cpp). Once per
binary the program's memory (PSS over it and every process it started) is read idle before any
capture and again QUIET_S seconds after the last, when the recogniser has given its models back.
Compare a build without the load (before) with one that has it (after), side by side under the
same machine load; copy both into the build folder, where the web extension is found.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_run import Run, logged, memory, p90  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import Proc, wait_until  # noqa: E402


def show(run):
    """One hot key -> first overlay pixel in ms, or None, and the overlay closed again."""
    shown = logged(run.z, "叠层可见")
    parts = run.cmd("press")
    wait_until(lambda: logged(run.z, "叠层可见") > shown, 40)
    run.close_overlay(timed=False)
    return float(parts[3]) if len(parts) == 4 else None


def main():
    probe_bin, samples, quiet_s, binaries = (sys.argv[1], int(sys.argv[2]), float(sys.argv[3]),
                                             sys.argv[4:])
    subprocess.run(["xsetroot", "-solid", "white"], check=True)
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    w, h = (int(v) for v in out.split("dimensions:")[1].split()[0].split("x"))
    times = {b: {"first show": [], "second show, models loading": []} for b in binaries}
    pss = {}
    for n in range(samples):
        for binary in binaries:
            z = Proc([binary])
            probe = Proc([probe_bin])
            try:
                if not wait_until(lambda: logged(z, "已预建") > 0, 60):
                    sys.exit("the program did not start: %r" % z.lines()[1])
                wait_until(lambda: probe.lines()[0][:1] == ["ready"], 10)
                time.sleep(2.0)
                run = Run(z, probe, w, h)
                last = n == samples - 1
                if last:
                    idle = memory(z.p.pid)[1]
                for name in ("first show", "second show, models loading"):
                    value = show(run)
                    if value is not None:
                        times[binary][name].append(value)
                if last:
                    time.sleep(quiet_s)
                    pss[binary] = (idle, memory(z.p.pid)[1])
            finally:
                probe.p.stdin.close()
                probe.stop()
                z.stop()
    for binary in binaries:
        label = os.path.basename(binary)
        for name, values in times[binary].items():
            if values:
                print("| %s | hot key -> first overlay pixel, %s | %d | %.1f | %.1f |"
                      % (label, name, len(values), statistics.median(values), p90(values)))
        if binary in pss:
            print("| %s | PSS MB idle, and %.0f s after the captures | 1 | %.0f, %.0f | |"
                  % (label, quiet_s, pss[binary][0], pss[binary][1]))


if __name__ == "__main__":
    main()

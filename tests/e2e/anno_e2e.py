"""A rectangle drawn on a real capture reaches the clipboard where it was drawn.

    tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 -- anno_e2e.py ZORVI

The root window is painted white, the hot key starts a capture, xdotool selects (100, 100) to
(500, 400), chooses the rectangle tool in the toolbar, drags a rectangle from (200, 200) to
(300, 300) and presses Return. The clipboard's PNG must be the 400 x 300 selection with the red
outline at the drawn place.
"""
import os
import subprocess
import sys
import time

import gi
from e2e_support import error_lines, log_file_lines

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

TMP = os.environ["ZORVI_TEST_TMP"]
RED = (245, 74, 69)
WHITE = (255, 255, 255)


def fail(what, log=None):
    print("FAIL:", what, flush=True)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print("--- zorvi log\n" + f.read(), flush=True)
    sys.exit(1)


def wait_for(cond, secs):
    end = time.monotonic() + secs
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(0.05)
    return None


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


class Image:
    def __init__(self, path):
        self.pb = GdkPixbuf.Pixbuf.new_from_file(path)
        self.w = self.pb.get_width()
        self.h = self.pb.get_height()
        self.data = self.pb.get_pixels()
        self.stride = self.pb.get_rowstride()
        self.n = self.pb.get_n_channels()

    def at(self, x, y):
        i = y * self.stride + x * self.n
        return tuple(self.data[i:i + 3])


def screen():
    path = os.path.join(TMP, "screen.png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return Image(path)


def near(a, b, tol=3):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def main():
    zorvi = sys.argv[1]
    log = os.path.join(TMP, "zorvi.log")
    subprocess.run(["xsetroot", "-solid", "white"], check=True)
    with open(log, "wb") as err:
        proc = subprocess.Popen([zorvi], stderr=err)
    try:
        run(log)
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    for line in error_lines(log_file_lines(log)):
        fail("unexpected error line: %r" % line, log)


def log_has(log, text):
    with open(log, encoding="utf-8", errors="replace") as f:
        return text in f.read()


def run(log):
    if not wait_for(lambda: log_has(log, "已预建"), 20):
        fail("the overlays were not built", log)
    xdo("key", "super+shift+a")
    if not wait_for(lambda: log_has(log, "叠层可见"), 20):
        fail("the overlay did not show", log)
    xdo("mousemove", 100, 100)
    xdo("mousedown", 1)
    xdo("mousemove", 300, 250)
    xdo("mousemove", 500, 400)
    xdo("mouseup", 1)

    # The toolbar is white on the dimmed frame, 8 px under the selection and 40 px high; the
    # rectangle tool is its first button, after the padding, the grip and one gap.
    # The screen is read once the frame beside the selection has been dimmed.
    def toolbar_left():
        img = screen()
        if not near(img.at(2, 428), (158, 158, 158)):
            return None
        for x in range(0, 700):
            if img.at(x, 428) == WHITE:
                return x + 1
        return None

    left = wait_for(toolbar_left, 10)
    if not left:
        fail("no toolbar under the selection", log)
    button_x = left - 1 + 4 + 14 + 2 + 2 + 16
    xdo("mousemove", button_x, 428)
    xdo("click", 1)
    if not wait_for(lambda: near(screen().at(button_x - 12, 428), (225, 234, 255)), 10):
        fail("the rectangle tool did not turn on", log)

    xdo("mousemove", 200, 200)
    xdo("mousedown", 1)
    xdo("mousemove", 250, 250)
    xdo("mousemove", 300, 300)
    xdo("mouseup", 1)
    if not wait_for(lambda: near(screen().at(200, 250), RED), 10):
        fail("the rectangle is not in the view", log)
    xdo("key", "Return")

    out = os.path.join(TMP, "clip.png")

    def clipboard_png():
        with open(out, "wb") as f:
            r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                               stdout=f, stderr=subprocess.DEVNULL)
        return r.returncode == 0 and os.path.getsize(out) > 0

    if not wait_for(clipboard_png, 15):
        fail("no PNG on the clipboard", log)
    img = Image(out)
    checks = [
        ("size", (img.w, img.h) == (400, 300)),
        # 4 px wide, centred on the edges at image x 100 and 200, y 100 and 200.
        ("left edge", near(img.at(100, 150), RED)),
        ("right edge", near(img.at(200, 150), RED)),
        ("top edge", near(img.at(150, 100), RED)),
        ("bottom edge", near(img.at(150, 201), RED)),
        ("inside", img.at(150, 150) == WHITE),
        ("outside", img.at(95, 150) == WHITE and img.at(300, 250) == WHITE),
    ]
    bad = [name for name, ok in checks if not ok]
    if bad:
        fail("clipboard image: " + ", ".join(bad), log)
    print("ok: the rectangle is on the clipboard where it was drawn", flush=True)


if __name__ == "__main__":
    main()

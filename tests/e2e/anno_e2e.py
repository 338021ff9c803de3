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

from e2e_support import (Image, LogFile, clipboard_png, error_lines, near, screen, wait_until,
                         xdotool)

TMP = os.environ["ZORVI_TEST_TMP"]
RED = (245, 74, 69)
WHITE = (255, 255, 255)


def fail(what, log=None):
    print("FAIL:", what, flush=True)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print("--- zorvi log\n" + f.read(), flush=True)
    sys.exit(1)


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
    for line in error_lines(LogFile(log).lines()):
        fail("unexpected error line: %r" % line, log)


def run(log):
    if not LogFile(log).wait_text("已预建", seconds=20):
        fail("the overlays were not built", log)
    xdotool("key", "super+shift+a")
    if not LogFile(log).wait_text("叠层可见", seconds=20):
        fail("the overlay did not show", log)
    xdotool("mousemove", 100, 100)
    xdotool("mousedown", 1)
    xdotool("mousemove", 300, 250)
    xdotool("mousemove", 500, 400)
    xdotool("mouseup", 1)

    # The toolbar is white on the dimmed frame, 8 px under the selection and 40 px high; the
    # rectangle tool is its first button, after the padding, the grip and one gap.
    # The screen is read once the frame beside the selection has been dimmed.
    def toolbar_left():
        img = screen()
        if not near(img.at(2, 428), (158, 158, 158)):
            return None
        for x in range(0, 700):
            if img.at(x, 428) == WHITE:
                # The magnifier beside the pointer is white too, until the page hides it; it
                # starts lower than the toolbar, whose top padding 8 px under the selection is
                # white as well.
                return x + 1 if img.at(x + 40, 410) == WHITE else None
        return None

    left = wait_until(toolbar_left, 10)
    if not left:
        fail("no toolbar under the selection", log)
    button_x = left - 1 + 4 + 14 + 2 + 2 + 16
    xdotool("mousemove", button_x, 428)
    xdotool("click", 1)
    if not wait_until(lambda: near(screen().at(button_x - 12, 428), (225, 234, 255)), 10):
        fail("the rectangle tool did not turn on", log)

    xdotool("mousemove", 200, 200)
    xdotool("mousedown", 1)
    xdotool("mousemove", 250, 250)
    xdotool("mousemove", 300, 300)
    xdotool("mouseup", 1)
    if not wait_until(lambda: near(screen().at(200, 250), RED), 10):
        fail("the rectangle is not in the view", log)
    xdotool("key", "Return")

    out = os.path.join(TMP, "clip.png")

    png = wait_until(clipboard_png, 15)
    if not png:
        fail("no PNG on the clipboard", log)
    with open(out, "wb") as f:
        f.write(png)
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

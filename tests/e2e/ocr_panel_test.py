"""The overlay's text panel end to end, run inside tests/gui_env.sh:

    ocr_panel_test.py ZORVI

A full-screen window shows two lines of large text, one with a www. link. Zorvi captures the
screen on its hot key; the text region is selected and the toolbar's text button pressed, so the
panel recognises it. A click on the link must reach the system opener (an xdg-open stand-in on
PATH that records its argument), and the panel's copy button must put the recognised text on the
clipboard. With ZORVI_FAIL_SHOT set to a file name, a failure saves a screenshot there.
"""
import os
import re
import subprocess
import sys
import time

from e2e_support import FAILURES, LogFile, check, clipboard_text, error_lines, wait_until, xdotool

W, H = 1280, 720
LINK = "www.example.org"

TMP = os.environ.get("ZORVI_TEST_TMP", "")


def fail(what):
    check(False, what)
    shots = os.environ.get("ZORVI_FAIL_SHOT")
    if shots:
        subprocess.run(["import", "-window", "root", shots])


def show_text():
    """The child mode: a white full-screen popup with the two text lines."""
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    win = Gtk.Window(type=Gtk.WindowType.POPUP)
    win.move(0, 0)
    win.set_default_size(W, H)
    css = Gtk.CssProvider()
    css.load_from_data(b"window { background: #ffffff; } label { color: #000000; }")
    Gtk.StyleContext.add_provider_for_screen(win.get_screen(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    label = Gtk.Label()
    label.set_markup('<span font_family="DejaVu Sans" size="28000">Zorvi reads this line\n'
                     "Visit " + LINK + " today</span>")
    label.set_halign(Gtk.Align.START)
    label.set_valign(Gtk.Align.START)
    label.set_margin_start(120)
    label.set_margin_top(160)
    win.add(label)
    win.connect("map-event", lambda *a: print("shown", flush=True))
    win.show_all()
    Gtk.main()


def screen_rgb():
    """The root window as raw RGB bytes."""
    return subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def px(img, x, y):
    i = (y * W + x) * 3
    return img[i], img[i + 1], img[i + 2]


def is_accent(p):
    return p[2] > 200 and p[0] < 140 and p[1] < 170


def toolbar_left(img, y):
    """The left edge of the toolbar along row y once the overlay shows the dimmed screen with
    the selection: a white run of a toolbar's width between dimmed pixels. Until the overlay has
    painted, the window beneath shows through and there is no such run."""
    dimmed = lambda p: 300 < sum(p) < 600
    if not dimmed(px(img, 20, 20)) or not dimmed(px(img, 20, y)):
        return None
    white = [x for x in range(W) if sum(px(img, x, y)) > 750]
    if not white or not dimmed(px(img, white[0] - 1, y)):
        return None
    if not 400 < white[-1] - white[0] < 800:
        return None
    return white[0]


def panel_targets(img, left):
    """The copy button (the lowest rows of solid accent) and the link (accent text above it)
    inside the panel that starts at x = left."""
    rows = {}
    for y in range(H):
        xs = [x for x in range(left, min(W, left + 330)) if is_accent(px(img, x, y))]
        if xs:
            rows[y] = xs
    solid = [y for y, xs in rows.items() if len(xs) >= 40]
    if not solid:
        return None, None
    # The button is the unbroken run of accent rows at the bottom; the link text lies above it.
    bottom = top = solid[-1]
    while top - 1 in rows:
        top -= 1
    button = (sum(rows[bottom]) // len(rows[bottom]), (top + bottom) // 2)
    text = [(x, y) for y, xs in rows.items() if y < top - 6 for x in xs]
    if not text:
        return button, None
    link = (sum(p[0] for p in text) // len(text), sum(p[1] for p in text) // len(text))
    return button, link


def main(zorvi):
    bindir = os.path.join(TMP, "bin")
    os.makedirs(bindir, exist_ok=True)
    opened = os.path.join(TMP, "opened.txt")
    opener = os.path.join(bindir, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$1" >> "' + opened + '"\n')
    os.chmod(opener, 0o755)

    shown = subprocess.Popen([sys.executable, __file__, "--show-text"], stdout=subprocess.PIPE,
                             text=True)
    log_path = os.path.join(TMP, "zorvi.log")
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"], OMP_THREAD_LIMIT="1",
               WEBKIT_DISABLE_COMPOSITING_MODE="1")
    log = open(log_path, "w")
    app = subprocess.Popen([zorvi], stderr=log, env=env)
    read_log = LogFile(log_path).text
    try:
        if shown.stdout.readline().strip() != "shown":
            return fail("the text window did not show")
        if not wait_until(lambda: "热键 Cmd+Shift+A 已注册" in read_log(), 20):
            return fail("no hot key: " + read_log())
        if not wait_until(lambda: "已预建" in read_log() or "预建叠层窗口" in read_log(), 20):
            return fail("no overlay windows: " + read_log())
        time.sleep(0.5)
        xdotool("key", "super+shift+a")
        if not wait_until(lambda: "叠层可见" in read_log(), 20):
            return fail("the overlay never showed: " + read_log())

        xdotool("mousemove", "100", "140", "mousedown", "1")
        xdotool("mousemove", "400", "200")
        xdotool("mousemove", "800", "280")
        xdotool("mouseup", "1")
        # The toolbar hangs 8 px under the selection; its text button is the eleventh, whose
        # centre lies 378 px into the bar (padding 4, grip 14 + 2, buttons 32 wide, gaps 2).
        left = wait_until(lambda: toolbar_left(screen_rgb(), 280 + 8 + 20), 10)
        if left is None:
            return fail("no toolbar under the selection")
        xdotool("mousemove", str(left + 378), str(280 + 8 + 20), "click", "1")

        lines = wait_until(lambda: re.search(r"\[zorvi\] OCR (\d+) 行", read_log()), 30)
        if not lines:
            return fail("no recognition line: " + read_log())
        if int(lines.group(1)) < 2:
            return fail("recognised lines: " + lines.group(0))

        # The panel sits right of the selection (800 + 12 logical px).
        found = wait_until(lambda: (lambda t: t if t[0] and t[1] else None)(
            panel_targets(screen_rgb(), 812)), 10)
        if not found:
            return fail("no copy button and link in the panel")
        button, link = found
        xdotool("mousemove", str(link[0]), str(link[1]), "click", "1")
        # The stub's redirection makes the file before its printf writes the line.
        def opened_line():
            if not os.path.exists(opened):
                return None
            with open(opened) as f:
                content = f.read()
            return (content.split("\n")[0],) if "\n" in content else None
        line = wait_until(opened_line, 10)
        if not line:
            fail("the link click opened nothing")
        else:
            got = line[0]
            if got != "https://" + LINK:
                fail("opened %r" % got)
        xdotool("mousemove", str(button[0]), str(button[1]), "click", "1")
        text = wait_until(lambda: clipboard_text() if LINK in clipboard_text() else "", 10)
        if not text:
            fail("clipboard after copy: %r" % clipboard_text())
        elif not re.search(r"reads this line", text):
            fail("copied text: %r" % text)
        else:
            print("copied: %r" % text)
        for line in error_lines(read_log().splitlines()):
            fail("unexpected error line: %r" % line)
    finally:
        app.terminate()
        app.wait(10)
        shown.terminate()
        shown.wait(10)
        log.close()
        print(read_log())


if __name__ == "__main__":
    if sys.argv[1] == "--show-text":
        show_text()
    else:
        main(sys.argv[1])
        sys.exit(1 if FAILURES else 0)

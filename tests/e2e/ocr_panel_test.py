"""The overlay's text panel end to end, run inside tests/gui_env.sh:

    ocr_panel_test.py ZORVI

A full-screen window shows two lines of large text, one with a www. link. Zorvi captures the
screen on its hot key; the mode bar's text mode is chosen and the text region selected, so the
panel recognises it. A click on the link must reach the system opener (an xdg-open stand-in on
PATH that records its argument), and the panel's copy button must put the recognised text on the
clipboard.
"""
import os
import re
import subprocess
import sys
import time

W, H = 1280, 720
LINK = "www.example.org"

FAILURES = []
TMP = os.environ.get("ZORVI_TEST_TMP", "")


def fail(what):
    FAILURES.append(what)
    print("FAIL:", what, flush=True)


def wait_until(cond, secs=20):
    end = time.monotonic() + secs
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(0.1)
    return cond()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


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


def mode_button_text_ocr(img):
    """The point inside the mode bar's last button (text mode): the bar is dark over white."""
    y = 33
    for x in range(W - 1, W // 2, -1):
        if sum(px(img, x, y)) < 300:
            return x - 25, y
    return None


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
    button = (sum(rows[solid[-1]]) // len(rows[solid[-1]]), (solid[0] + solid[-1]) // 2)
    text = [(x, y) for y, xs in rows.items() if y < solid[0] - 6 for x in xs]
    if not text:
        return button, None
    link = (sum(p[0] for p in text) // len(text), sum(p[1] for p in text) // len(text))
    return button, link


def clipboard():
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                       timeout=5)
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else ""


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
    read_log = lambda: open(log_path, encoding="utf-8", errors="replace").read()
    try:
        if shown.stdout.readline().strip() != "shown":
            return fail("the text window did not show")
        if not wait_until(lambda: "热键 Cmd+Shift+A 已注册" in read_log()):
            return fail("no hot key: " + read_log())
        if not wait_until(lambda: "已预建" in read_log() or "预建叠层窗口" in read_log()):
            return fail("no overlay windows: " + read_log())
        time.sleep(0.5)
        xdotool("key", "super+shift+a")
        if not wait_until(lambda: "叠层可见" in read_log()):
            return fail("the overlay never showed: " + read_log())

        # The mode bar may still be painting: wait for it on the screen.
        target = wait_until(lambda: mode_button_text_ocr(screen_rgb()), 10)
        if not target:
            return fail("no mode bar on the screen")
        xdotool("mousemove", str(target[0]), str(target[1]), "click", "1")
        time.sleep(0.3)
        xdotool("mousemove", "100", "140", "mousedown", "1")
        xdotool("mousemove", "400", "200")
        xdotool("mousemove", "800", "280")
        xdotool("mouseup", "1")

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
        if not wait_until(lambda: os.path.exists(opened), 10):
            fail("the link click opened nothing")
        else:
            got = open(opened).read().split("\n")[0]
            if got != "https://" + LINK:
                fail("opened %r" % got)
        xdotool("mousemove", str(button[0]), str(button[1]), "click", "1")
        text = wait_until(lambda: clipboard() if LINK in clipboard() else "", 10)
        if not text:
            fail("clipboard after copy: %r" % clipboard())
        elif not re.search(r"reads this line", text):
            fail("copied text: %r" % text)
        else:
            print("copied: %r" % text)
        if "CRITICAL" in read_log():
            fail("critical line in the log")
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

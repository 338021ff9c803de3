"""`make install`'s tree under an unusual prefix, checked from outside, and its uninstall:

    install_tree_test.py BUILD SOURCE WEBEXT_DIR MODELS_DIR

WEBEXT_DIR and MODELS_DIR are the configured install destinations, relative to the prefix. The
install goes into a scratch DESTDIR as `make install` runs it (cmake --install with --prefix),
under its own record (the component's), so that the build folder's other records stay.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from e2e_support import FAILURES, check  # noqa: E402
from opened_files import OpenedFiles  # noqa: E402

from gi.repository import GLib  # noqa: E402

# Blanks, quotes, a dollar and a percent sign: each has its own escape in a desktop entry.
PREFIX = '/opt/zorvi test "$HOME" 100%'


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_tree(root, build, webext_dir, models_dir):
    prefix = root + PREFIX
    outside = [os.path.join(d, f) for d, _, files in os.walk(root) for f in files
               if not os.path.join(d, f).startswith(prefix + "/")]
    check(outside == [], "files outside the prefix: %s" % outside)

    program = os.path.join(prefix, "bin", "zorvi")
    check(os.access(program, os.X_OK), "no program at bin/zorvi")
    extension = os.path.join(prefix, webext_dir, "libzorvi_webext.so")
    check(os.path.isfile(extension), "no web extension in " + webext_dir)
    if os.path.isfile(extension):
        check(os.stat(extension).st_mode & 0o111 == 0, "the web extension is executable")

    # The models folder is installed as the build left it, byte for byte.
    built = os.path.join(build, "models")
    models = [os.path.relpath(os.path.join(d, f), built)
              for d, _, files in os.walk(built) for f in files]
    for name in models:
        installed = os.path.join(prefix, models_dir, name)
        check(os.path.isfile(installed) and read(installed) == read(os.path.join(built, name)),
              "model %s not installed as built" % name)

    icons = os.path.join(prefix, "share", "icons", "hicolor")
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        icon = os.path.join(icons, "%dx%d" % (size, size), "apps", "app.zorvi.png")
        check(os.path.isfile(icon) and png_size(icon) == (size, size),
              "no %d px application icon of that size" % size)
    for name in ("scalable/apps/app.zorvi.svg", "symbolic/apps/zorvi-tray-symbolic.svg"):
        path = os.path.join(icons, name)
        check(os.path.isfile(path) and b"<svg" in read(path), "no icon " + name)

    entry = os.path.join(prefix, "share", "applications", "app.zorvi.desktop")
    validated = run(["desktop-file-validate", entry])
    check(validated.returncode == 0 and validated.stdout == "",
          "desktop-file-validate: %s" % validated.stdout)
    keys = GLib.KeyFile()
    keys.load_from_file(entry, GLib.KeyFileFlags.NONE)
    # The key file undoes the string escapes, the shell rules the quoting, and a launcher's
    # field codes turn %% into %.
    _, argv = GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))
    check([a.replace("%%", "%") for a in argv] == [PREFIX + "/bin/zorvi"],
          "Exec does not start the installed program: %s" % argv)
    check(keys.get_string("Desktop Entry", "Icon") == "app.zorvi", "Icon is not app.zorvi")

    metainfo = os.path.join(prefix, "share", "metainfo", "app.zorvi.desktop.metainfo.xml")
    validated = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    check(validated.returncode == 0, "appstreamcli validate: %s" % validated.stdout)
    text = read(metainfo).decode() if os.path.isfile(metainfo) else ""
    check("<id>app.zorvi.desktop</id>" in text, "the component is not app.zorvi.desktop")
    check('<launchable type="desktop-id">app.zorvi.desktop</launchable>' in text,
          "the component does not launch the desktop entry")
    check('<release version="0.1.0"' in text, "no release 0.1.0")
    return program, os.path.join(prefix, models_dir)


def check_reads_installed_models(program, models, source):
    """The window-less mode of the installed program recognises with the installed models."""
    if not os.listdir(models):
        return
    env = dict(os.environ, ZORVI_OCR_FILE=os.path.join(source, "tests/ocr/fixtures/en_lines.png"))
    env.pop("TESSDATA_PREFIX", None)
    with OpenedFiles([models]) as opened:
        result = run([program], env=env, timeout=120)
        paths = opened.paths()
    check(result.returncode == 0, "the installed program's text mode: %s" % result.stdout)
    check(re.search(r"^\[zorvi\] OCR [1-9]\d* 行", result.stdout, re.M) is not None,
          "the installed program read no line: %s" % result.stdout)
    check(paths != set(), "the installed program opened no file of its models folder")
    # English is read by the line recogniser wherever the build made its networks.
    if os.path.isdir(os.path.join(models, "ppocr-v4")):
        opened_ppocr = [p for p in paths if os.path.sep + "ppocr-v4" + os.path.sep in p]
        check(opened_ppocr != [], "the installed program did not read its PP-OCR networks: %s"
              % sorted(paths))


def check_uninstall(root, build, source):
    prefix = root + PREFIX
    # A file of someone else's in a shared folder, and one left in a folder of ours.
    foreign = os.path.join(prefix, "share", "icons", "hicolor", "16x16", "apps", "other.png")
    with open(foreign, "w") as f:
        f.write("x")
    record = os.path.join(root, "record.txt")
    with open(os.path.join(build, "install_manifest_zorvi.txt")) as f, open(record, "w") as out:
        out.write(f.read())
    result = run(["cmake", "-DMANIFEST=" + record, "-P",
                  os.path.join(source, "packaging", "uninstall.cmake")],
                 env=dict(os.environ, DESTDIR=root))
    check(result.returncode == 0, "uninstall: %s" % result.stdout)
    left = sorted(os.path.relpath(os.path.join(d, f), prefix)
                  for d, _, files in os.walk(prefix) for f in files)
    check(left == ["share/icons/hicolor/16x16/apps/other.png"],
          "uninstall left or took: %s" % left)
    for own in ("lib/zorvi", "share/zorvi", "share/doc/zorvi"):
        check(not os.path.exists(os.path.join(prefix, own)), "uninstall left the folder " + own)
    check(not os.path.exists(record), "uninstall kept its record")


def main():
    build, source, webext_dir, models_dir = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="zorvi-install-") as root:
        installed = run(["cmake", "--install", build, "--prefix", PREFIX, "--component", "zorvi"],
                        env=dict(os.environ, DESTDIR=root))
        if not check(installed.returncode == 0, "install: %s" % installed.stdout):
            sys.exit(1)
        program, models = check_tree(root, build, webext_dir, models_dir)
        check_reads_installed_models(program, models, source)
        check_uninstall(root, build, source)
    if FAILURES:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()

"""`make deb`'s package, checked without installing it into the machine, inside tests/gui_env.sh:

    package_test.py BUILD SOURCE WEBEXT_DIR MODELS_DIR

WEBEXT_DIR and MODELS_DIR are the configured install destinations, relative to the prefix.

Builds the package with CPack into a scratch folder, reads its control fields (dpkg-deb -I)
and its file list (dpkg-deb -c), unpacks it into a fresh folder (a copy of the tree it installs)
and runs the self-test of the program there. The run must load its web extension and its models
from that copy, and the stripped programs must carry no path of this source or build tree.
Then that program's login item (login_item_e2e.py) must start that program.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from e2e_support import FAILURES, check  # noqa: E402
from opened_files import OpenedFiles  # noqa: E402

# What the package must declare, whatever the versions: the libraries the programs link and the
# SVG reader that the status icon needs without linking it.
DEPENDS = ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libayatana-appindicator3-1", "libtesseract5",
           "liblept5", "libx11-6", "libxext6", "libxrandr2", "libpng16-16", "libbrotli1",
           "libstdc++6", "libc6", "librsvg2-common")
RECOMMENDS = ("xdg-utils", "fonts-noto-cjk")

# Every path the package installs, less the web extension and the models, with its mode.
FILES = {
    "./usr/bin/zorvi": "-rwxr-xr-x",
    "./usr/share/applications/app.zorvi.desktop": "-rw-r--r--",
    "./usr/share/metainfo/app.zorvi.desktop.metainfo.xml": "-rw-r--r--",
    "./usr/share/icons/hicolor/scalable/apps/app.zorvi.svg": "-rw-r--r--",
    "./usr/share/icons/hicolor/symbolic/apps/zorvi-tray-symbolic.svg": "-rw-r--r--",
}
for size in (16, 24, 32, 48, 64, 128, 256, 512):
    FILES["./usr/share/icons/hicolor/%dx%d/apps/app.zorvi.png" % (size, size)] = "-rw-r--r--"


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def control_fields(deb):
    info = run(["dpkg-deb", "-f", deb])
    fields, key = {}, None
    for line in info.stdout.splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def package_names(relation):
    return {re.split(r"[\s(]", alt.strip())[0]
            for part in relation.split(",") for alt in part.split("|") if alt.strip()}


def check_control(deb):
    info = run(["dpkg-deb", "-I", deb])
    check(info.returncode == 0, "dpkg-deb -I: %s" % info.stdout)
    fields = control_fields(deb)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    for key, value in (("Package", "zorvi"), ("Version", "0.1.0"), ("Architecture", arch),
                       ("Section", "graphics")):
        check(fields.get(key) == value, "%s is %r, wanted %r" % (key, fields.get(key), value))
    depends = package_names(fields.get("Depends", ""))
    missing = [p for p in DEPENDS if p not in depends]
    check(missing == [], "Depends lacks %s: %s" % (missing, fields.get("Depends")))
    # The build needs every one of them on this machine: a name that is not installed here is
    # no Debian package at all, or a misspelt one.
    unknown = [p for p in sorted(depends)
               if run(["dpkg-query", "-W", "-f", "${Status}", p]).stdout != "install ok installed"]
    check(unknown == [], "Depends names packages this machine does not have: %s" % unknown)
    recommends = package_names(fields.get("Recommends", ""))
    check(all(p in recommends for p in RECOMMENDS), "Recommends: %s" % fields.get("Recommends"))
    check(fields.get("Description", "").startswith("screenshot tool in the status bar\n"),
          "Description: %r" % fields.get("Description"))


def check_contents(deb, build, webext_dir, models_dir):
    listing = run(["dpkg-deb", "-c", deb])
    check(listing.returncode == 0, "dpkg-deb -c: %s" % listing.stdout)
    entries = {}
    for line in listing.stdout.splitlines():
        parts = line.split(None, 5)
        entries[parts[5].split(" -> ")[0]] = (parts[0], parts[1])
    files = dict(FILES)
    files["./usr/%s/libzorvi_webext.so" % webext_dir] = "-rw-r--r--"
    for path, mode in files.items():
        check(entries.get(path) == (mode, "root/root"),
              "%s is %s, wanted %s root/root" % (path, entries.get(path), mode))
    built = os.path.join(build, "models")
    for d, _, files in os.walk(built):
        for f in files:
            path = "./usr/%s/%s" % (models_dir, os.path.relpath(os.path.join(d, f), built))
            check(path in entries, "the package lacks the model " + path)
    strays = [p for p in entries if not p.startswith("./usr/") and p != "./"]
    check(strays == [], "paths outside /usr: %s" % strays)
    check(not any(p.startswith("./usr/local/") for p in entries), "paths under /usr/local")
    owners = {owner for _, owner in entries.values()}
    check(owners == {"root/root"}, "owners: %s" % owners)


def main():
    build, source, webext_dir, models_dir = sys.argv[1:5]
    work = os.environ["ZORVI_TEST_TMP"]
    packages = os.path.join(work, "packages")
    made = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB",
                "-B", packages])
    debs = [f for f in os.listdir(packages) if re.fullmatch(r"zorvi_.*\.deb", f)] \
        if os.path.isdir(packages) else []
    if not check(made.returncode == 0 and len(debs) == 1, "cpack: %s" % made.stdout):
        sys.exit(1)
    deb = os.path.join(packages, debs[0])
    check_control(deb)
    check_contents(deb, build, webext_dir, models_dir)

    root = os.path.join(work, "root")
    check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x failed")
    program = os.path.join(root, "usr", "bin", "zorvi")
    extension = os.path.join(root, "usr", webext_dir, "libzorvi_webext.so")
    for path in (program, extension):
        with open(path, "rb") as f:
            data = f.read()
        check(os.fsencode(os.path.realpath(source)) not in data,
              "%s names the source or build tree" % path)

    models = os.path.join(root, "usr", models_dir)
    with OpenedFiles([os.path.dirname(extension), models]) as opened:
        selftest = subprocess.run([os.path.join(source, "tests", "e2e", "selftest_e2e.sh"),
                                   program, "one"], timeout=240)
        paths = opened.paths()
    check(selftest.returncode == 0, "the installed program's self-test failed")
    check(extension in paths, "the self-test did not load the installed web extension")
    check(any(p.startswith(models + "/") for p in paths),
          "the self-test opened no file of the installed models folder")
    # The login item that program writes starts it, not a program of the build tree.
    login = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "login_item_e2e.py"),
                            "launch-at-login", program], timeout=180)
    check(login.returncode == 0, "the installed program's login item")
    if FAILURES:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()

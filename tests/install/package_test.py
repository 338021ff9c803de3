"""`make deb`'s package, checked without installing it into the machine, inside tests/gui_env.sh:

    package_test.py BUILD SOURCE WEBEXT_DIR MODELS_DIR

WEBEXT_DIR and MODELS_DIR are the configured install destinations, relative to the prefix.

Builds the package with CPack into a scratch folder, reads its control fields (dpkg-deb -I)
and its file list (dpkg-deb -c), unpacks it into a fresh folder (a copy of the tree it installs)
and runs the self-test of the program there. Its documents are those Debian looks for: a
copyright file in the machine-readable form and a changelog compressed as Debian does, both
naming the package's maintainer. The run must load its web extension and its models
from that copy, and the stripped programs must carry no path of this source or build tree.
Then that program's login item (login_item_e2e.py) must start that program.
"""
import gzip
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
           "libstdc++6", "libc6", "librsvg2-common", "libopencc1.1")
RECOMMENDS = ("xdg-utils", "fonts-noto-cjk")

# Every path the package installs, less the web extension and the models, with its mode.
FILES = {
    "./usr/bin/zorvi": "-rwxr-xr-x",
    "./usr/share/applications/app.zorvi.desktop": "-rw-r--r--",
    "./usr/share/metainfo/app.zorvi.desktop.metainfo.xml": "-rw-r--r--",
    "./usr/share/icons/hicolor/scalable/apps/app.zorvi.svg": "-rw-r--r--",
    "./usr/share/icons/hicolor/symbolic/apps/zorvi-tray-symbolic.svg": "-rw-r--r--",
    "./usr/share/doc/zorvi/copyright": "-rw-r--r--",
    "./usr/share/doc/zorvi/changelog.gz": "-rw-r--r--",
}
# The build's default: a name and an address, as Debian wants.
MAINTAINER = "Zorvi developers <zorvi@localhost>"
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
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
                       ("Section", "graphics"), ("Maintainer", MAINTAINER)):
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
    return entries


def paragraphs(text):
    """The paragraphs of a Debian control-style file, each a dict of its fields."""
    found = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        found.append(fields)
    return found


def check_documents(root, entries, models_dir):
    doc = os.path.join(root, "usr", "share", "doc", "zorvi")
    copyright_path = os.path.join(doc, "copyright")
    text = open(copyright_path, encoding="utf-8").read() if os.path.isfile(copyright_path) else ""
    found = paragraphs(text)
    header = found[0] if found else {}
    check(header.get("Format") == DEP5_FORMAT, "copyright Format: %r" % header.get("Format"))
    check(header.get("Upstream-Name") == "zorvi" and
          header.get("Upstream-Contact") == MAINTAINER, "copyright header: %r" % header)
    files = [p for p in found[1:] if "Files" in p]
    check(files and files[0].get("Files") == "*", "the first Files paragraph is not *: %r" % files)
    # Each paragraph has its holders and a licence; a licence named by its short name alone has
    # its text in a paragraph of its own.
    texts = {p["License"].split("\n")[0] for p in found[1:] if "\n" in p.get("License", "")}
    for p in files:
        check(p.get("Copyright") and p.get("License"), "copyright paragraph %r" % p)
        name = p.get("License", "").split("\n")[0]
        check(name in texts, "the licence %r of %s has no text" % (name, p.get("Files")))
        if p.get("Files") != "*":
            pattern = re.escape("./usr/" + p["Files"]).replace(r"\*", ".+")
            check(any(re.fullmatch(pattern, e) for e in entries),
                  "the copyright file names %s, which the package lacks" % p["Files"])
    for part in ("tessdata", "ppocr-v4"):
        if os.path.isdir(os.path.join(root, "usr", models_dir, part)):
            check(any(p.get("Files") == "%s/%s/*" % (models_dir, part) for p in files),
                  "the copyright file does not cover the models in %s" % part)

    changelog = os.path.join(doc, "changelog.gz")
    packed = open(changelog, "rb").read() if os.path.isfile(changelog) else b""
    # gzip -9n: no file name, no time, the most compression.
    check(packed[:3] == b"\x1f\x8b\x08" and packed[3] & 0x08 == 0 and packed[4:8] == b"\0" * 4
          and packed[8] == 2, "changelog.gz is not gzip -9n: %r" % packed[:10])
    parsed = subprocess.run(["dpkg-parsechangelog", "-l", "-"], input=gzip.decompress(packed),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT) if packed else None
    fields = paragraphs(parsed.stdout.decode()) if parsed and parsed.returncode == 0 else [{}]
    check(parsed is not None and parsed.returncode == 0,
          "dpkg-parsechangelog: %s" % (parsed.stdout if parsed else "no changelog"))
    for key, value in (("Source", "zorvi"), ("Version", "0.1.0"), ("Maintainer", MAINTAINER)):
        check(fields[0].get(key) == value,
              "changelog %s is %r, wanted %r" % (key, fields[0].get(key), value))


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
    entries = check_contents(deb, build, webext_dir, models_dir)

    root = os.path.join(work, "root")
    check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x failed")
    check_documents(root, entries, models_dir)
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

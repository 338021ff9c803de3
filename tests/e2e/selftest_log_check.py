"""Checks the report of a self-test run: selftest_log_check.py one|two LOG PNG PNGCHECK_OUTPUT."""
import os
import re
import sys

from e2e_support import error_lines

mode, log_path, png_path, pngcheck_path = sys.argv[1:5]
with open(log_path, encoding="utf-8", errors="replace") as f:
    lines = [line.rstrip("\n") for line in f]
failures = ["unexpected error line: %r" % line for line in error_lines(lines)]


def fail(text):
    failures.append(text)


def count(pattern):
    return sum(1 for line in lines if re.fullmatch(pattern, line))


def in_order(patterns, start=0):
    """Index after the last match when the patterns match lines in this order, else None."""
    i = start
    for pattern in patterns:
        while i < len(lines) and not re.fullmatch(pattern, lines[i]):
            i += 1
        if i == len(lines):
            fail("missing in order: " + pattern)
            return None
        i += 1
    return i


size = os.path.getsize(png_path)
saved = re.escape("[zorvi] 自测保存：" + png_path + " (") + str(size) + re.escape(" 字节)")


def one_pass(display_count):
    return [
        r"\[zorvi\] 截屏完成 %d 个显示器，用时 \d+ms" % display_count,
        r"\[zorvi\] 叠层窗口 位置 \(-?\d+, -?\d+\) 大小 \(\d+, \d+\) 缩放 [0-9.]+；显示器 Display \{ .* \}",
        r"\[zorvi\] 叠层可见 \(display \d+\)：热键后 \d+ms（IPC 取帧 \d+ms，解码绘制 \d+ms）",
        r"\[zorvi\] OCR \d+ 行，用时 \d+ms",
        r"\[zorvi\] 自测 OCR：\d+ 行",
        r"\[zorvi\] 自测保存：.*zorvi-selftest\.png \(\d+ 字节\)",
        r'\[zorvi\] 自测贴图：窗口已创建 \[("[^"]+"(, )?)+\]',
        r"\[zorvi\] 自测贴图：窗口存活",
        r"\[zorvi\] 自测通过：已复制 400×300",
    ]


for line in lines:
    if "自测失败" in line or "自测保存失败" in line or "自测贴图失败" in line:
        fail("failure line: " + line)

if mode == "one":
    at = in_order([r"\[zorvi\] 已启动。托盘菜单可退出。配置：.*"])
    if at is not None:
        at = in_order(one_pass(1) + [r"\[zorvi\] 自测第 1 轮结束，开始下一轮"], at)
    if at is not None:
        at = in_order(one_pass(1), at)
    # The first pass reads the seven lines of the text window and shows five of them.
    first_count = next((i for i, l in enumerate(lines) if l.startswith("[zorvi] 自测 OCR：")), None)
    if first_count is None:
        fail("no count line")
    else:
        found = int(re.fullmatch(r"\[zorvi\] 自测 OCR：(\d+) 行", lines[first_count]).group(1))
        texts = []
        for l in lines[first_count + 1:]:
            if not l.startswith("[zorvi]   "):
                break
            texts.append(l)
        if found < 6:
            fail("wanted the text window's lines recognised, got %d" % found)
        if len(texts) != 5:
            fail("wanted five text lines after the count, got %s" % texts)
        elif not texts[0].startswith("[zorvi]   Alpha"):
            fail("wanted the first line first, got " + texts[0])
    if count(r"\[zorvi\] 截屏完成 1 个显示器，用时 \d+ms") != 2:
        fail("wanted exactly two captures")
    saves = [l for l in lines if l.startswith("[zorvi] 自测保存：")]
    if not saves or not re.fullmatch(saved, saves[-1]):
        fail("the last save line does not name the saved file with its %d bytes" % size)
elif mode == "two":
    captures = [i for i, l in enumerate(lines) if re.fullmatch(r"\[zorvi\] 截屏完成 2 个显示器，用时 \d+ms", l)]
    if not captures:
        fail("no capture of two displays")
    else:
        end = captures[1] if len(captures) > 1 else len(lines)
        first = lines[captures[0]:end]
        shown = set(re.findall(r"叠层可见 \(display (\d+)\)", "\n".join(first)))
        if len(shown) != 2:
            fail("wanted the overlays of two displays shown by the first capture, got %s" % shown)
        if sum(1 for l in first if l == "[zorvi] 自测通过：已复制 400×300") != 2:
            fail("wanted two passes in the first capture")
    if count(r"\[zorvi\] 自测第 1 轮结束，开始下一轮") != 1:
        fail("wanted the first pass number once")
    if count(r"\[zorvi\] 自测第 \d+ 轮结束，开始下一轮") != 1:
        fail("the second pass must end the run")
else:
    fail("unknown mode " + mode)

with open(pngcheck_path, encoding="utf-8", errors="replace") as f:
    check = f.read()
if not re.search(r"400 x 300 image, 32-bit RGB\+alpha, non-interlaced", check):
    fail("pngcheck does not report a 400 x 300 RGBA image")
if not re.search(r"No errors detected", check):
    fail("pngcheck found errors")
chunks = set(re.findall(r"chunk (\w{4}) at offset", check))
if chunks != {"IHDR", "IDAT", "IEND"}:
    fail("chunks %s, wanted only IHDR, IDAT and IEND" % sorted(chunks))

for text in failures:
    print("FAIL:", text)
sys.exit(1 if failures else 0)

#!/bin/sh
# The window-less mode: ZORVI_OCR_FILE names an image, the program prints its lines in reading
# order to standard error and exits with 0, also when recognition fails.
set -u
zorvi=$1
fixtures=$2
failed=0

# check NAME FILE-VALUE EXPECTED-REGEX-FILE: runs the mode and matches the whole output.
check() {
    name=$1
    out=$(ZORVI_OCR_FILE=$2 "$zorvi" 2>&1 >/dev/null)
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "FAIL $name: exit status $code"
        failed=1
    fi
    # Line feeds become "~" so that one pattern covers the whole output.
    if ! printf '%s\n' "$out" | tr '\n' '~' | grep -Eq "^$3$"; then
        echo "FAIL $name: output was:"
        printf '%s\n' "$out"
        failed=1
    else
        echo "ok $name"
    fi
}

nl='~'
check "English lines" "$fixtures/en_lines.png" \
"\[zorvi\] OCR 3 行，用时 [0-9]+ms$nl\
\[zorvi\]   \(0\.0[34],0\.1[678]\) \"Save the capture to a file\"$nl\
\[zorvi\]   \(0\.0[34],0\.4[567]\) \"Copy the text to the clipboard\"$nl\
\[zorvi\]   \(0\.0[34],0\.7[567]\) \"Pin the image on the screen\"$nl"
check "Chinese lines" "$fixtures/zh_lines.png" \
"\[zorvi\] OCR 3 行，用时 [0-9]+ms$nl\
\[zorvi\]   \(0\.0[34],0\.1[456]\) \"截图已保存到剪贴板\"$nl\
\[zorvi\]   \(0\.0[34],0\.4[456]\) \"文字识别已完成\"$nl\
\[zorvi\]   \(0\.0[34],0\.7[345]\) \"打开设置窗口\"$nl"
check "no text" "$fixtures/blank.png" "\[zorvi\] OCR 0 行，用时 [0-9]+ms$nl"
check "empty value" "" "\[zorvi\] OCR 失败：无效路径$nl"
check "missing file" "$fixtures/missing.png" \
    "\[zorvi\] OCR 失败：OCR 失败：No such file or directory$nl"
exit $failed

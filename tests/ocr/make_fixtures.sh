#!/bin/sh
# Renders the recognition fixtures from known text. The PNGs are committed so that the tests
# do not change with the installed fonts; run this again only to change the fixtures.
set -eu
cd "$(dirname "$0")/fixtures"
convert -size 640x170 xc:white -font DejaVu-Sans -pointsize 18 -fill '#202020' \
    -annotate +24+44 'Save the capture to a file' \
    -annotate +24+94 'Copy the text to the clipboard' \
    -annotate +24+144 'Pin the image on the screen' \
    -strip PNG32:en_lines.png
convert en_lines.png -quality 92 en_lines.jpg
convert -size 640x170 xc:white -font Noto-Sans-CJK-SC -pointsize 20 -fill '#202020' \
    -annotate +24+44 '截图已保存到剪贴板' \
    -annotate +24+94 '文字识别已完成' \
    -annotate +24+144 '打开设置窗口' \
    -strip zh_lines.png
convert -size 480x80 xc:'#1e1e1e' -font DejaVu-Sans -pointsize 20 -fill '#e0e0e0' \
    -annotate +24+50 'Dark mode is on' -strip PNG24:dark.png
convert -size 320x120 xc:white -strip blank.png
# A full 1920 x 1080 screen of two columns of 16 px text, for the recogniser's memory bound.
set --
for row in $(seq 0 29); do
    y=$((40 + row * 34))
    set -- "$@" -annotate +40+$y "Row $row of the left column: save, copy and pin the capture" \
        -annotate +1000+$y "Row $row of the right column: read the text of the region"
done
convert -size 1920x1080 xc:white -font DejaVu-Sans -pointsize 16 -fill '#202020' "$@" \
    -strip screen_1080p.png

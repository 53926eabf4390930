#!/usr/bin/env bash
# Draws the product artwork that goes into setup.exe: the splash picture
# (res/splash.bmp, 450 x 300, 24 bits per pixel, shown at its real size above
# the progress bar) and the program icon (res/setup.ico, eight sizes).
# The results are committed, so the build never needs ImageMagick; run this
# again only to change the artwork.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/res
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
book=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Splash: a night-blue sky over a ridge of three peaks, the product name and
# a line that says what is happening. The bottom rows stay plain because the
# progress bar sits right under the picture.
convert -size 450x300 gradient:'#0a1f3c'-'#2c7a96' \
  -fill '#f4d58d' -draw 'circle 352,78 352,100' \
  -fill '#123a52' -draw 'polygon 0,300 0,210 70,150 120,190 190,110 260,185 310,150 450,230 450,300' \
  -fill '#0d2a3d' -draw 'polygon 0,300 0,250 90,205 170,240 250,200 340,245 450,215 450,300' \
  -fill '#e8f1f5' -draw 'polygon 176,126 190,110 204,126 197,122 190,127 183,122' \
  -font "$bold" -pointsize 38 -fill '#ffffff' -annotate +28+70 'Vorn Teldar' \
  -font "$book" -pointsize 13 -fill '#cfe3ec' -annotate +31+94 'Preparing the installation...' \
  -font "$book" -pointsize 10 -fill '#8fb4c4' -annotate +31+284 'Please wait while the setup files are staged.' \
  -alpha off -type TrueColor "BMP3:$out/splash.bmp"

# Icon: the same peak on a rounded tile, drawn large and scaled to each size.
# The 16-pixel size, the small icon of every Windows and the one that old icon
# loaders look for, is stored as a 32-bit bitmap; from 20 up the sizes are PNG
# frames (Windows reads those since Vista), a third to a tenth of the bytes for
# the same pixels.
convert -size 256x256 xc:none \
  -fill '#1b5873' -draw 'roundrectangle 8,8 248,248 44,44' \
  -fill '#f4d58d' -draw 'circle 184,76 184,104' \
  -fill '#e8f1f5' -draw 'polygon 28,212 104,96 150,160 176,128 228,212' \
  -fill '#0d2a3d' -draw 'polygon 28,212 228,212 228,232 28,232' \
  "$work/master.png"
sizes=(16 20 24 32 40 48 64 128)
png_from=20
frames=()
for s in "${sizes[@]}"; do
  convert "$work/master.png" -resize "${s}x${s}" "$work/icon$s.png"
  # 8 bits per channel with alpha, and nothing but the pixels (no time chunks,
  # so the same drawing gives the same bytes).
  convert "$work/icon$s.png" -strip -define png:exclude-chunks=date,time -define png:compression-level=9 \
    "PNG32:$work/frame$s.png"
  frames+=("$work/icon$s.png")
done
# ImageMagick writes every frame below 256 as a bitmap: the icon file is put
# together again from its bitmap frames and the PNG files.
convert "${frames[@]}" "$work/bitmaps.ico"
python3 - "$work" "$out/setup.ico" "$png_from" "${sizes[@]}" <<'PY'
import struct, sys
work, target, png_from, sizes = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(s) for s in sys.argv[4:]]
data = open(f"{work}/bitmaps.ico", "rb").read()
count = struct.unpack_from("<HHH", data)[2]
bitmaps = {}
for i in range(count):
    width, height, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    bitmaps[width or 256] = (colours, planes, bits, data[offset:offset + size])
entries, images = [], []
offset = 6 + 16 * len(sizes)
for s in sizes:
    colours, planes, bits, image = bitmaps[s]
    if s >= png_from:
        image = open(f"{work}/frame{s}.png", "rb").read()
    entries.append(struct.pack("<BBBBHHII", s % 256, s % 256, colours, 0, planes, bits, len(image), offset))
    images.append(image)
    offset += len(image)
open(target, "wb").write(struct.pack("<HHH", 0, 1, len(sizes)) + b"".join(entries) + b"".join(images))
PY

identify "$out/splash.bmp" "$out/setup.ico"

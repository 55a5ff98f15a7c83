#!/bin/sh
# Regenerates title.bmp and plenvar.ico next to this script, then checks
# that both files still have the layout the launcher loads.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/draw.py"
python3 "$here/check.py"

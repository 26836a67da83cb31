#!/usr/bin/env bash
# The main job: installs what is missing, builds the release into build/, and recognises a
# sample page with tavrelix-ocr, printing its text. Arguments, when given, replace the
# sample: bash scripts/run.sh [tavrelix-ocr options] FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavrelix-ocr
if [ $# -eq 0 ]; then
  set -- "$root/samples/page.png"
fi
exec "$build/bin/tavrelix-ocr" "$@"

#!/usr/bin/env bash
# Accuracy benchmark (not a test): tavrelix-ocr against the tesseract command on pages that
# carry what real scans carry (tools/bench/scan_pages.py draws them: tinted bands, coloured
# and light-grey text, inverted headings, uneven light, 2 and 3 columns, a table, skews of
# 2.5 to 4.5 degrees, pages turned 90 and 180 degrees, JPEG noise, 150 and 200 dpi), in one
# run on the same files. Words are scored against the drawn text as a bag of words (the
# share of drawn words read, each counted as often as drawn; reading order does not count,
# so columns read in either order score alike). Printed per page and in total, for
# tavrelix-ocr as it is and with --deskew --rotate-pages, with each page's seconds (medians
# of BENCH_RUNS runs), the total time's ratio to tesseract's and the machine's load.
#   bash tools/bench/accuracy_bench.sh [BUILD]   (BUILD: a Release build folder, default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
export OMP_THREAD_LIMIT=1
command -v tesseract >/dev/null || { echo "accuracy_bench: tesseract is missing (bash scripts/setup.sh)"; exit 1; }
/usr/bin/python3 -c "import PIL" 2>/dev/null || { echo "accuracy_bench: python3-pil is missing (bash scripts/setup.sh)"; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target tavrelix-ocr >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAVRELIX_REGISTRY="$work/registry"
/usr/bin/python3 "$root/tools/bench/scan_pages.py" "$work/pages"
ocr="$build/bin/tavrelix-ocr"
"$ocr" --register >/dev/null 2>&1
mkdir -p "$work/tess" "$work/tav" "$work/tavpre"

# Each page's seconds are the median of $runs timings (3 unless BENCH_RUNS says otherwise):
# on a shared machine one run can be off by a fifth.
runs=${BENCH_RUNS:-3}
once() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; echo "$(date +%s.%N) - $start" | bc; }
seconds() { for _ in $(seq "$runs"); do once "$@"; done | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'; }
load_before=$(cut -d' ' -f1 /proc/loadavg)
: >"$work/times"
for page in "$work"/pages/*.png "$work"/pages/*.jpg; do
  name=$(basename "${page%.*}")
  t=$(seconds tesseract "$page" "$work/tess/$name" -l eng)
  v=$(seconds "$ocr" -q -l eng -o "$work/tav/$name.txt" "$page")
  p=$(seconds "$ocr" -q -l eng --deskew --rotate-pages -o "$work/tavpre/$name.txt" "$page")
  echo "$name $t $v $p" >>"$work/times"
done

load_after=$(cut -d' ' -f1 /proc/loadavg)

/usr/bin/python3 - "$work" "$load_before" "$load_after" "$(getconf _NPROCESSORS_ONLN)" <<'PY'
import collections, pathlib, sys
work = pathlib.Path(sys.argv[1])
def words(path):
    return [w.strip(".,;:!?()[]\"'").lower() for w in path.read_text(errors="replace").split() if w.strip(".,;:!?()[]\"'")]
def score(truth, folder, name):
    read = work / folder / f"{name}.txt"
    got = collections.Counter(words(read)) if read.exists() else collections.Counter()
    want = collections.Counter(truth)
    return sum(min(n, got[w]) for w, n in want.items()), sum(want.values())
rows, totals = [], {"tess": [0, 0], "tav": [0, 0], "tavpre": [0, 0]}
times = {line.split()[0]: list(map(float, line.split()[1:])) for line in (work / "times").read_text().splitlines()}
print("| page | tesseract | tavrelix-ocr | tavrelix-ocr --deskew --rotate-pages | seconds: tesseract / tavrelix / with both options |")
print("|---|---|---|---|---|")
for name in sorted(times):
    truth = words(work / "pages" / f"{name}.txt")
    cells = []
    for folder in ("tess", "tav", "tavpre"):
        good, total = score(truth, folder, name)
        totals[folder][0] += good
        totals[folder][1] += total
        cells.append(f"{100.0 * good / total:.1f}")
    t = times[name]
    print(f"| {name} | {cells[0]} | {cells[1]} | {cells[2]} | {t[0]:.2f} / {t[1]:.2f} / {t[2]:.2f} |")
sums = [sum(t[i] for t in times.values()) for i in range(3)]
cells = [f"{100.0 * g / n:.1f}" for g, n in totals.values()]
print(f"| **total** | {cells[0]} | {cells[1]} | {cells[2]} | {sums[0]:.2f} / {sums[1]:.2f} / {sums[2]:.2f} |")
print(f"| **time / tesseract's** | | {sums[1] / sums[0]:.2f} | {sums[2] / sums[0]:.2f} | |")
print(f"load (1-minute average) before / after: {sys.argv[2]} / {sys.argv[3]} on {sys.argv[4]} processors")
PY

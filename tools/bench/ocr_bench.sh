#!/usr/bin/env bash
# Recognition benchmark (not a test): tavrelix-ocr against the tesseract command on pages it
# renders itself (8 A4 pages at 300 dpi), side by side in one run:
#   (a) tesseract, one page          (b) tavrelix-ocr, the same page
#   (c) 8 tesseract processes at once (xargs -P 8)
#   (d) tavrelix-ocr -j 8 on the 8 pages
#   (e) 64 pages (the 8, 8 times): tavrelix-ocr -j 8 against xargs -P 8 tesseract
#   (a') tesseract on the page with the alternatives per letter the engine reads for its
#        guesses (lstm_choice_mode=2): the same recognition work as (b)
#   (f) one 16-page PDF: tavrelix-ocr -j 8 against -j 1 on the same document, and against its
#       16 page images through xargs -P 8 tesseract
#   (g) one A4 page of eight blocks: tavrelix-ocr with a recognition thread per core against
#       tesseract
# It prints the times (each the median of 3 runs), the ratios, the word accuracy of both
# against the rendered text, the peak resident size of (d) against one tesseract process, and
# the machine's load (1-minute average) before and after: on a shared machine say what it was.
#   bash tools/bench/ocr_bench.sh [BUILD]   (BUILD: a Release build folder, default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
export OMP_THREAD_LIMIT=1
for tool in tesseract /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "ocr_bench: $tool is missing (bash scripts/setup.sh installs it)"; exit 1; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF >/dev/null
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-$(nproc)}" --target tavrelix-ocr MakeSamples >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAVRELIX_REGISTRY="$work/registry"
"$build/bin/MakeSamples" --a4 "$work" 8
mkdir -p "$work/tess" "$work/tav" "$work/tess64" "$work/tav64" "$work/batch" "$work/pdf" "$work/tess16"
"$build/bin/MakeSamples" --pdf "$work/pdf" 16
"$build/bin/MakeSamples" --blocks "$work"
for r in 0 1 2 3 4 5 6 7; do for i in 0 1 2 3 4 5 6 7; do ln -s "$work/page-$i.png" "$work/batch/p$r-$i.png"; done; done
ocr="$build/bin/tavrelix-ocr"
"$ocr" --register >/dev/null 2>&1

# The median of $runs timings of a command (3 unless BENCH_RUNS says otherwise): one run on a
# shared machine can be off by a tenth.
runs=${BENCH_RUNS:-3}
once() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $start" | bc; }
seconds() { for _ in $(seq "$runs"); do once "$@"; done | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'; }
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

load_before=$(cut -d' ' -f1 /proc/loadavg)
a=$(seconds tesseract "$work/page-0.png" "$work/tess/page-0")
a2=$(seconds tesseract "$work/page-0.png" "$work/choices" -c lstm_choice_mode=2 -c lstm_choice_iterations=1)
b=$(seconds "$ocr" -q -o "$work/tav/page-0.txt" "$work/page-0.png")
c=$(seconds bash -c "ls '$work'/page-*.png | xargs -P 8 -I{} sh -c 'tesseract {} \"$work/tess/\$(basename {} .png)\" 2>/dev/null'")
d=$(seconds "$ocr" -q -j 8 -o "$work/tav" "$work"/page-*.png)
serial=$(seconds "$ocr" -q -j 1 -o "$work/tav" "$work"/page-*.png)
e_tess=$(seconds bash -c "ls '$work'/batch/*.png | xargs -P 8 -I{} sh -c 'tesseract {} \"$work/tess64/\$(basename {} .png)\" 2>/dev/null'")
e_tav=$(seconds "$ocr" -q -j 8 -o "$work/tav64" "$work"/batch/*.png)
f_tess=$(seconds bash -c "ls '$work'/pdf/page-*.png | xargs -P 8 -I{} sh -c 'tesseract {} \"$work/tess16/\$(basename {} .png)\" 2>/dev/null'")
f_tav=$(seconds "$ocr" -q -j 8 -o "$work/pdf/tav.txt" "$work/pdf/document.pdf")
f_one=$(seconds "$ocr" -q -j 1 -o "$work/pdf/tav.txt" "$work/pdf/document.pdf")
g_tess=$(seconds tesseract "$work/blocks.png" "$work/tess/blocks")
g_tav=$(seconds "$ocr" -q -j "$(getconf _NPROCESSORS_ONLN)" -o "$work/tav/blocks.txt" "$work/blocks.png")
rss_tess=$(peak_kb tesseract "$work/page-0.png" "$work/rss")
rss_tav=$(peak_kb "$ocr" -q -j 8 -o "$work/tav" "$work"/page-*.png)

load_after=$(cut -d' ' -f1 /proc/loadavg)

python3 - "$work" "$a" "$b" "$c" "$d" "$serial" "$e_tess" "$e_tav" "$rss_tess" "$rss_tav" "$a2" \
  "$f_tess" "$f_tav" "$f_one" "$load_before" "$load_after" "$(getconf _NPROCESSORS_ONLN)" "$g_tess" "$g_tav" <<'PY'
import difflib, sys, pathlib
work = pathlib.Path(sys.argv[1])
a, b, c, d, serial, e_tess, e_tav = map(float, sys.argv[2:9])
rss_tess, rss_tav = map(int, sys.argv[9:11])
a2, f_tess, f_tav, f_one = map(float, sys.argv[11:15])
load_before, load_after, cores = sys.argv[15], sys.argv[16], sys.argv[17]
g_tess, g_tav = map(float, sys.argv[18:20])
def score(truth, read):  # no automatic junk: on long texts it would drop the common words
    matcher = difflib.SequenceMatcher(None, truth, read, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks())
def accuracy(folder, names=[f"page-{i}" for i in range(8)]):
    good = total = 0
    for name in names:
        truth = (work / f"{name}.txt").read_text().split()
        good += score(truth, (work / folder / f"{name}.txt").read_text().split())
        total += len(truth)
    return 100.0 * good / total
def document_accuracy():
    truth = [(work / "pdf" / f"page-{i}.txt").read_text().split() for i in range(16)]
    tess = [(work / "tess16" / f"page-{i}.txt").read_text().split() for i in range(16)]
    everything = sum(truth, [])
    return (100.0 * score(everything, sum(tess, [])) / len(everything),
            100.0 * score(everything, (work / "pdf" / "tav.txt").read_text().split()) / len(everything))
print("| run | seconds | ratio |")
print("|---|---|---|")
print(f"| (a) tesseract, 1 page | {a:.2f} | |")
print(f"| (a') tesseract with letter alternatives, 1 page | {a2:.2f} | a'/a = {a2/a:.2f} |")
print(f"| (b) tavrelix-ocr, 1 page | {b:.2f} | b/a = {b/a:.2f}; b/a' = {b/a2:.2f} |")
print(f"| (c) 8 tesseract processes | {c:.2f} | |")
print(f"| (d) tavrelix-ocr -j 8, 8 pages | {d:.2f} | d/c = {d/c:.2f}; 8 in a row / d = {serial/d:.1f} |")
print(f"| (e) 64 pages: xargs -P 8 tesseract | {e_tess:.2f} | |")
print(f"| (e) 64 pages: tavrelix-ocr -j 8 | {e_tav:.2f} | tesseract/tavrelix = {e_tess/e_tav:.2f} |")
print(f"| (f) 16-page PDF: xargs -P 8 tesseract on its 16 images | {f_tess:.2f} | |")
print(f"| (f) 16-page PDF: tavrelix-ocr -j 1 | {f_one:.2f} | |")
print(f"| (f) 16-page PDF: tavrelix-ocr -j 8 | {f_tav:.2f} | -j 1 / -j 8 = {f_one/f_tav:.1f}; "
      f"tesseract/tavrelix = {f_tess/f_tav:.2f} |")
print(f"| (g) 8-block page: tesseract | {g_tess:.2f} | |")
print(f"| (g) 8-block page: tavrelix-ocr, a recognition thread per core | {g_tav:.2f} | tesseract/tavrelix = {g_tess/g_tav:.2f} |")
print()
print(f"word accuracy: tesseract {accuracy('tess'):.2f} %, tavrelix-ocr {accuracy('tav'):.2f} %")
tess16, tav16 = document_accuracy()
print(f"word accuracy, 16-page PDF: tesseract {tess16:.2f} %, tavrelix-ocr {tav16:.2f} %")
print(f"word accuracy, 8-block page: tesseract {accuracy('tess', ['blocks']):.2f} %, "
      f"tavrelix-ocr {accuracy('tav', ['blocks']):.2f} %")
print(f"peak resident size: one tesseract {rss_tess/1024:.0f} MiB, tavrelix-ocr -j 8 {rss_tav/1024:.0f} MiB "
      f"({rss_tav/rss_tess:.1f} x)")
print(f"machine: {cores} cores, load average {load_before} before, {load_after} after")
PY

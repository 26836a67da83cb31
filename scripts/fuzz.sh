#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS (default 60),
# starting from its seed corpus. Fails on any crash, leak, timeout or sanitizer report;
# prints each target's time, runs and coverage (libFuzzer's cov and ft counts).
# Usage: scripts/fuzz.sh [SECONDS]   (TAV_JOBS sets the build's parallel jobs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TAV_JOBS:-$(nproc)}
seconds=${1:-60}
bash "$root/scripts/setup.sh"
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAV_TESTS=ON -DTAV_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target tav_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
summary=()
for seeds in "$root"/tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  # New inputs go to the build folder; the seeds in the tree stay as they are.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/crashes/$target"
  log="$build/fuzz-$target.log"
  start=$(date +%s)
  if "$build/bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target/" "$corpus" "$seeds" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=1
    tail -n 40 "$log"
  fi
  elapsed=$(( $(date +%s) - start ))
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  [ -n "$done_line" ] || done_line=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$done_line")
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$done_line")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$done_line")
  summary+=("$(printf '%-24s %-6s %5ss %10s runs  cov %6s  ft %6s' "$target" "$status" "$elapsed" "${runs:-?}" "${cov:-?}" "${ft:-?}")")
done
printf '%s\n' "${summary[@]}"
exit $failed

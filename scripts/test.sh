#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# With --tsan: builds with ThreadSanitizer into build-tsan/ and runs the tests that use
# threads (the CTest label "threads", set by tav_gtest's THREADS).
# TAV_JOBS sets the parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TAV_JOBS:-$(nproc)}
bash "$root/scripts/setup.sh"
if [ "${1:-}" = "--tsan" ]; then
  build="$root/build-tsan"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAV_TSAN=ON -DTAV_TESTS=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -L threads
  exit 0
fi
build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON -DTAV_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
build=${TINDREL_TEST_BUILD:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINDREL_SANITIZE=ON -DTINDREL_BENCH=ON
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"

# The threaded code under ThreadSanitizer: the platform and text libraries with
# their tests, and the text benchmark's lettered-page cases run once
# (TINDREL_NO_TSAN=1 skips this part). Only what that needs is built.
if [ -z "${TINDREL_NO_TSAN:-}" ] && command -v clang++ >/dev/null; then
  tsan_build=${TINDREL_TSAN_BUILD:-build-tsan}
  # clang 14's checker does not know the wider address randomisation of newer
  # kernels: its programs (the test listing at build time too) run without it
  # where the system allows that.
  fixed=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "$(uname -m)" -R); fi
  cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINDREL_TSAN=ON -DTINDREL_BENCH=ON
  "${fixed[@]}" cmake --build "$tsan_build" -j"$(nproc)" --target platform_tests text_tests bench_text_bench
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  "${fixed[@]}" ctest --test-dir "$tsan_build" --output-on-failure -j"$(nproc)" -L '^(platform|text)$'
  # A case that finds no faces, or a filter that finds no case, fails too.
  bench_out=$(FONTCONFIG_FILE="$PWD/$tsan_build/test-fonts/fonts.conf" "${fixed[@]}" \
    "$tsan_build/bin/bench_text_bench" --benchmark_filter=Page --benchmark_min_time=0 2>&1) || {
    echo "$bench_out"
    exit 1
  }
  echo "$bench_out"
  if grep -qE 'ERROR OCCURRED|Failed to match' <<<"$bench_out"; then exit 1; fi
fi

# The fuzz targets under libFuzzer, a bounded run each (the build above only replays their corpora).
if [ -z "${TINDREL_NO_FUZZ:-}" ] && command -v clang++ >/dev/null; then
  fuzz_build=${TINDREL_FUZZ_BUILD:-build-fuzz}
  cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINDREL_SANITIZE=ON -DTINDREL_FUZZ=ON -DTINDREL_BENCH=OFF
  cmake --build "$fuzz_build" -j"$(nproc)" --target fuzz_all
  ctest --test-dir "$fuzz_build" --output-on-failure -j"$(nproc)" -L fuzz
fi

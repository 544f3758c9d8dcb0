#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a bounded fuzzing run of the update-file
# check and the text-table parser, the suite under AddressSanitizer with UBSan, the threaded
# tests under ThreadSanitizer, and last the plain build with every test.
# VLX_TEST_STAGES narrows it, e.g. VLX_TEST_STAGES="plain" ./scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
stages=${VLX_TEST_STAGES:-"fuzz asan tsan plain"}
jobs=$(nproc)

if [ "${VLX_SKIP_SETUP:-0}" != 1 ]; then
  ./scripts/setup.sh
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_and_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
}

for stage in $stages; do
  echo "=== $stage ==="
  case $stage in
    plain)
      configure_and_build build
      ctest --test-dir build --output-on-failure -j "$jobs"
      ;;
    asan)
      configure_and_build build-asan -DVLX_SANITIZE=address
      ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
      ;;
    tsan)
      configure_and_build build-tsan -DVLX_SANITIZE=thread
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L unit
      ;;
    fuzz)
      if [ -x fuzz/run.sh ]; then fuzz/run.sh; else echo "no fuzz targets"; fi
      ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
done

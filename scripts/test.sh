#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in build/ and once more under
# AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/, where the readers' fuzz targets
# also run for a few seconds each on mutated seeds (tests fuzz.*; long guided runs: fuzz.sh).
# Tests that need a display run under an Xvfb server started here when no DISPLAY is set.
#   --quick    skip the sanitizer pass (and with it the fuzz targets)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh --test

jobs=$(nproc)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # -noreset: an Xvfb that resets when its last client leaves refuses connections meanwhile,
  # and the next program started would find no display.
  for n in $(seq 90 120); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    Xvfb ":$n" -noreset -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    if xdpyinfo >/dev/null 2>&1; then break; fi
    kill "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; unset DISPLAY
  done
  [ -n "${DISPLAY:-}" ] || { echo "test.sh: could not start Xvfb" >&2; exit 1; }
  echo "test.sh: Xvfb on $DISPLAY"
fi
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1

run_suite() {  # run_suite DIR "CTEST-ARGS" CMAKE-ARGS...  (TEST_ENV: variables for the tests only)
  local dir=$1 ctest_args=$2; shift 2
  # ccache (installed by setup.sh): a machine that ran the tests before compiles only what changed.
  cmake -S . -B "$dir" -DZEPH_BUILD_TESTS=ON -DZEPH_BUILD_BENCH=ON -DZEPH_CCACHE=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # shellcheck disable=SC2086
  (cd "$dir" && env ${TEST_ENV:-} ctest --output-on-failure -j"$jobs" --timeout 400 $ctest_args)
}

run_suite build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$quick" -eq 0 ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  if [ -f tests/lsan.supp ]; then export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"; fi
  # The leak checker keeps its own record of each thread's thread-local storage and now and then
  # gets wrong the block of a library loaded at run time; its scan at exit then crashes ("Tracer
  # caught signal 11 ... LeakSanitizer has encountered a fatal error": about a third of the
  # processes that drew with GL, on a busy machine). The GL driver is such a library (the GL
  # library loads it with the first context): loaded at start instead, its storage is part of
  # the static block, which the checker reads right. (Preloaded, it comes before the sanitizer's
  # own library, hence verify_asan_link_order=0.)
  # (FFmpeg's libraries, which the other builds load at run time, are linked into the
  # sanitizer build for the same reason.)
  preload=()
  multiarch=$(gcc -print-multiarch 2>/dev/null || true)
  for driver in /usr/lib/"$multiarch"/dri/swrast_dri.so /usr/lib64/dri/swrast_dri.so; do
    if [ -f "$driver" ]; then preload+=("$driver"); break; fi
  done
  TEST_ENV=""
  if [ ${#preload[@]} -gt 0 ]; then
    TEST_ENV="LD_PRELOAD=$(IFS=:; echo "${preload[*]}")"
    export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
  fi
  # Whole-production scenarios (label "long") only run in the plain pass.
  run_suite build-asan "-LE long" -DCMAKE_BUILD_TYPE=Debug -DZEPH_SANITIZE=ON -DZEPH_BUILD_BENCH=OFF
fi

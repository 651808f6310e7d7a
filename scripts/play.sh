#!/usr/bin/env bash
# Installs what is missing, builds the programs and the default production, and plays it with
# the presentation player from build/bin (where the pack lives).
#   --dev    play with the developer viewer instead (zephview-dev; extra arguments go to it)
set -euo pipefail
cd "$(dirname "$0")/.."

program=zephview
if [ "${1:-}" = "--dev" ]; then program=zephview-dev; shift; fi
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'; exit 0; fi

bash scripts/setup.sh
# Only what plays: a new build folder leaves the tests and benchmarks out (their libraries
# come with the test command, scripts/test.sh, which turns them on again).
extra=()
if [ ! -f build/CMakeCache.txt ]; then extra=(-DZEPH_BUILD_TESTS=OFF -DZEPH_BUILD_BENCH=OFF); fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target zephview zephview-dev zephkit production
cd build/bin
exec "./$program" "$@"

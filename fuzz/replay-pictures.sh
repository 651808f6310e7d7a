#!/usr/bin/env bash
# replay-pictures.sh VALGRIND BIN SEEDS [DIR...]: runs bin/fuzz_replay_picture_<ext> under
# memcheck on fuzz/seeds/picture_<ext>/* and on the files of each DIR that end in .<ext>, one
# program per format; fails on the first error memcheck reports. (Also for a long run's
# corpora: pass the corpus folders as SEEDS' picture_<ext> layout.)
set -euo pipefail
valgrind=$1 bin=$2 seeds=$3; shift 3
status=0
for ext in jpg png tga bmp gif pcx dds; do
  files=()
  [ -d "$seeds/picture_$ext" ] && for f in "$seeds/picture_$ext"/*; do [ -f "$f" ] && files+=("$f"); done
  for dir in "$@"; do
    for f in "$dir"/*."$ext"; do [ -f "$f" ] && files+=("$f"); done
  done
  [ ${#files[@]} -gt 0 ] || continue
  log=$(mktemp)
  if "$valgrind" -q --error-exitcode=99 --log-file="$log" "$bin/fuzz_replay_picture_$ext" "${files[@]}" >/dev/null; then
    echo "replay picture_$ext: ${#files[@]} inputs, no memcheck error"
  else
    echo "replay picture_$ext: memcheck errors:" >&2
    head -60 "$log" >&2
    status=1
  fi
  rm -f "$log"
done
exit "$status"

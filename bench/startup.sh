#!/usr/bin/env bash
# Start-up of the whole production: `zephkit render --time 0 --warmup 0` (pack, sequence, every
# effect loaded, one frame drawn off-screen) and the developer viewer to its first frame
# (`zephview-dev --size 800x600 --frames 1`, on the display), each the median wall time of N
# runs; and the dynamic-linking share: each program's `--version` (an empty main linked the
# same way) and the loader's own count (LD_DEBUG=statistics).
#   bench/startup.sh BIN-DIR [N]                 (BIN-DIR holds the programs and ZUL-Silo.zul)
#   bench/startup.sh BIN-DIR N BEFORE-DIR        (two builds side by side)
# With BEFORE-DIR, every figure is measured for both builds with their runs interleaved (one
# run of the one, then one of the other), so that a change in the machine's load falls on
# both alike; the load average is printed before and after. Both draw BIN-DIR's pack.
# The viewer needs DISPLAY; without one its line is left out. Programs without --version (an
# older build) are timed with --help instead.
set -euo pipefail
bin=$(cd "${1:?usage: startup.sh BIN-DIR [N] [BEFORE-DIR]}" && pwd)
runs=${2:-5}
before=
[ -n "${3:-}" ] && before=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
pack="$bin/ZUL-Silo.zul"
cp "$pack" .  # the viewer reads ZUL-Silo.zul from the working folder

# The builds measured, the one to report first.
dirs=("$bin")
[ -n "$before" ] && dirs=("$before" "$bin")

# timings COMMAND...: the wall times of $runs runs of COMMAND with "@BIN@" replaced by each
# build's folder in turn, interleaved; one line per build, the times separated by spaces.
timings() {
  local -a lines=()
  local i d
  for d in "${!dirs[@]}"; do lines[d]=""; done
  for _ in $(seq "$runs"); do
    for d in "${!dirs[@]}"; do
      local -a cmd=()
      for i in "$@"; do cmd+=("${i//@BIN@/${dirs[d]}}"); done
      local t0 t1
      t0=$(date +%s.%N)
      "${cmd[@]}" >/dev/null 2>&1 || true
      t1=$(date +%s.%N)
      lines[d]+=" $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')"
    done
  done
  for d in "${!dirs[@]}"; do echo "${lines[d]}"; done
}

median() {  # median TIME...: the middle one
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# measure WHAT COMMAND...: one line with the median for each build.
measure() {
  local what=$1
  shift
  local -a medians=()
  local line
  while read -r line; do
    # shellcheck disable=SC2086
    medians+=("$(median $line)")
  done < <(timings "$@")
  printf '%-46s %s\n' "$what" "${medians[*]}"
}

linking() {  # linking PROGRAM ARG: the loader's start-up time and relocation count
  LD_DEBUG=statistics "$1" "$2" 2>&1 >/dev/null |
    awk '/total startup time in dynamic loader/ { t = $(NF - 1) } /number of relocations:/ { r = $NF }
         END { printf "%s cycles, %s relocations", t, r }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$before" ]; then
  echo "builds: $before (before), $bin (after)"
  printf '%-46s %s\n' "what" "median of $runs (s): before after"
else
  printf '%-46s %s\n' "what" "median of $runs (s)"
fi
for p in zephview zephview-dev zephkit; do
  for d in "${dirs[@]}"; do
    arg=--version
    # An older zephview ignored its command line, and no zephkit answered --version.
    if ! grep -qa -- "--version" "$d/$p"; then arg=--help; fi
    [ "$p" = zephview ] && [ "$arg" = --help ] && { printf '  %-44s %s\n' "$p $arg" "(no such option)"; continue; }
    printf '  %-44s [%s; libraries: %s]\n' "$d/$p" "$(linking "$d/$p" "$arg")" "$(ldd "$d/$p" | wc -l)"
  done
  arg=--version
  grep -qa -- "--version" "$bin/$p" || arg=--help
  measure "$p $arg (linking + empty main)" "@BIN@/$p" "$arg"
done
measure "zephkit render --time 0 --warmup 0, off-screen" \
  env -u DISPLAY -u WAYLAND_DISPLAY "@BIN@/zephkit" render --pack "$pack" --time 0 --warmup 0 -o f.png
if [ -n "${DISPLAY:-}" ]; then
  measure "zephkit render --time 0 --warmup 0, on $DISPLAY" \
    "@BIN@/zephkit" render --pack "$pack" --time 0 --warmup 0 -o f.png
  if "$bin/zephview-dev" --help | grep -q -- "--frames"; then
    measure "zephview-dev to its first frame (and out)" "@BIN@/zephview-dev" --size 800x600 --frames 1 -q
  fi
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Start-up of the whole production: `zephkit render --time 0 --warmup 0` (pack, sequence, every
# effect loaded, one frame drawn off-screen) and the developer viewer to its first frame
# (`zephview-dev --size 800x600 --frames 1`, on the display), each the median wall time of N
# runs; and the dynamic-linking share: each program's `--version` (an empty main linked the
# same way) and the loader's own count (LD_DEBUG=statistics).
#   bench/startup.sh BIN-DIR [N]      (BIN-DIR holds the programs and ZUL-Silo.zul)
# The viewer needs DISPLAY; without one its line is left out. Programs without --version (an
# older build) are timed with --help instead.
set -euo pipefail
bin=$(cd "${1:?usage: startup.sh BIN-DIR [N]}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

median() {  # median COMMAND...: the median wall time of $runs runs, in seconds
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

linking() {  # linking PROGRAM ARG: the loader's start-up time and relocation count
  LD_DEBUG=statistics "$1" "$2" 2>&1 >/dev/null |
    awk '/total startup time in dynamic loader/ { t = $(NF - 1) } /number of relocations:/ { r = $NF }
         END { printf "%s cycles, %s relocations", t, r }'
}

printf '%-44s %s\n' "what" "median of $runs (s)"
for p in zephview zephview-dev zephkit; do
  arg=--version
  # An older zephview ignored its command line, and no zephkit answered --version.
  if ! grep -qa -- "--version" "$bin/$p"; then arg=--help; fi
  [ "$p" = zephview ] && [ "$arg" = --help ] && { printf '%-44s %s\n' "$p $arg" "(no such option)"; continue; }
  printf '%-44s %s   [loader: %s; libraries: %s]\n' "$p $arg (linking + empty main)" \
    "$(median "$bin/$p" "$arg")" "$(linking "$bin/$p" "$arg")" "$(ldd "$bin/$p" | wc -l)"
done
printf '%-44s %s\n' "zephkit render --time 0 --warmup 0, off-screen" \
  "$(median env -u DISPLAY -u WAYLAND_DISPLAY "$bin/zephkit" render --pack "$bin/ZUL-Silo.zul" --time 0 --warmup 0 -o f.png)"
if [ -n "${DISPLAY:-}" ]; then
  printf '%-44s %s\n' "zephkit render --time 0 --warmup 0, on $DISPLAY" \
    "$(median "$bin/zephkit" render --pack "$bin/ZUL-Silo.zul" --time 0 --warmup 0 -o f.png)"
  if "$bin/zephview-dev" --help | grep -q -- "--frames"; then
    cp "$bin/ZUL-Silo.zul" .
    printf '%-44s %s\n' "zephview-dev to its first frame (and out)" \
      "$(median "$bin/zephview-dev" --size 800x600 --frames 1 -q)"
  fi
fi

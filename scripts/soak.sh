#!/usr/bin/env bash
# Soak run: plays a production over and over in the developer viewer under a private Xvfb
# (X restarts the timeline at each end of the production) and samples the viewer's resident
# memory every 10 s.
#   scripts/soak.sh MINUTES [--bin DIR] [--pack FILE] [--display :N]
#     DIR   folder holding zephview-dev and zephkit (default build/bin)
#     FILE  pack to play (default DIR/ZUL-Silo.zul)
# Prints one line per sample, the peak of each loop and a summary. The resident size swings by
# a third within seconds as effects come and go, so a loop's peak is the kernel's high-water
# mark (VmHWM, reset at each loop's start), not the largest of its samples; where the mark
# cannot be reset the samples are used. The reference is the first loop's peak (every effect
# has been loaded and shown once by then); the run fails when a later loop's peak is more than
# 5 % above it, or when the viewer ends before the time is up.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }
minutes=""
bin=build/bin
pack=""
display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --pack) pack=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) if [ -z "$minutes" ]; then minutes=$1; shift; else echo "soak.sh: unknown argument '$1'" >&2; exit 2; fi ;;
  esac
done
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || { usage >&2; exit 2; }
bin=$(cd "$bin" && pwd)
[ -n "$pack" ] || pack=$bin/ZUL-Silo.zul
pack=$(cd "$(dirname "$pack")" && pwd)/$(basename "$pack")
for f in "$bin/zephview-dev" "$bin/zephkit" "$pack"; do [ -e "$f" ] || { echo "soak.sh: $f is missing" >&2; exit 2; }; done

work=$(mktemp -d /tmp/zeph-soak.XXXXXX)
xvfb_pid=""
viewer_pid=""
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The production's length, as the player reads it from the pack's sequence.
length_ms=$("$bin/zephkit" edl dump --pack "$pack" --entry 'C:\Trabalho\democode\zephkit\demos\qor.txt' 2>/dev/null |
  awk -F'\t' '$1 == "length" { print $2 }')
[[ "$length_ms" =~ ^[0-9]+$ ]] && [ "$length_ms" -gt 0 ] || { echo "soak.sh: cannot read the production length" >&2; exit 1; }
loop_s=$(( (length_ms + 999) / 1000 + 1 ))

if [ -z "$display" ]; then
  for n in $(seq 140 180); do [ -e "/tmp/.X${n}-lock" ] || { display=":$n"; break; }; done
fi
Xvfb "$display" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "soak.sh: Xvfb on $display did not start" >&2; exit 1; }

cp "$pack" "$work/ZUL-Silo.zul"
(cd "$work" && exec "$bin/zephview-dev" --mode 1 --window) >"$work/viewer.out" 2>"$work/viewer.err" &
viewer_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --pid "$viewer_pid" --onlyvisible 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/viewer.err" >&2; echo "soak.sh: the viewer showed no window" >&2; exit 1; }

echo "soak: $pack, production ${length_ms} ms (a loop every ${loop_s} s), ${minutes} min on $display"
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status" 2>/dev/null; }
hwm() { awk '/^VmHWM:/ { print $2 }' "/proc/$viewer_pid/status" 2>/dev/null; }
# Resets the high-water mark to the present size (Linux 4.0 on); false where that is refused.
reset_hwm() { { echo 5 >"/proc/$viewer_pid/clear_refs"; } 2>/dev/null; }
use_hwm=0
reset_hwm && use_hwm=1
loop_sample_peak=0
loop_peaks=()
# end_loop: the peak of the loop now ending, printed and kept
end_loop() {
  local peak=$loop_sample_peak
  if [ "$use_hwm" -eq 1 ]; then
    local mark
    mark=$(hwm)
    if [ -n "$mark" ]; then peak=$mark; fi
  fi
  printf 'loop %d\tpeak %d kB\n' "$loop" "$peak"
  loop_peaks+=("$peak")
  loop_sample_peak=0
  [ "$use_hwm" -eq 0 ] || reset_hwm || true
}
start=$(date +%s)
end=$((start + minutes * 60))
next_loop=$((start + loop_s))
next_sample=$start
loop=1
first=""
last=0
status=0
while :; do
  now=$(date +%s)
  [ "$now" -ge "$end" ] && break
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    echo "soak: the viewer ended after $((now - start)) s" >&2; cat "$work/viewer.err" >&2; status=1; break
  fi
  if [ "$now" -ge "$next_loop" ]; then
    end_loop
    # A real key press (XTEST) in the focused window: programs may ignore synthetic events.
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
    xdotool key x
    loop=$((loop + 1))
    next_loop=$((next_loop + loop_s))
  fi
  if [ "$now" -ge "$next_sample" ]; then
    kb=$(rss)
    if [ -n "$kb" ]; then
      printf 'sample\t%5d s\tloop %d\t%d kB\n' "$((now - start))" "$loop" "$kb"
      [ -n "$first" ] || first=$kb
      last=$kb
      if [ "$kb" -gt "$loop_sample_peak" ]; then loop_sample_peak=$kb; fi
    fi
    next_sample=$((next_sample + 10))
  fi
  sleep 0.5
done

# The loop cut short by the end of the run counts too.
[ "$status" -ne 0 ] || end_loop
reference=${loop_peaks[0]:-0}
worst=0
for p in "${loop_peaks[@]:1}"; do
  if [ "$p" -gt "$worst" ]; then worst=$p; fi
done
how="high-water mark"
[ "$use_hwm" -eq 1 ] || how="largest sample"
echo "soak: loops $loop, peaks by $how: first loop $reference kB, largest after it $worst kB;" \
  "first sample ${first:-?} kB, last $last kB"
if [ "$status" -eq 0 ] && [ "$loop" -gt 1 ] && [ "$worst" -gt 0 ]; then
  growth=$(awk -v a="$worst" -v b="$reference" 'BEGIN { printf "%.2f", (a - b) * 100.0 / b }')
  echo "soak: growth after the first loop ${growth} %"
  if awk -v a="$worst" -v b="$reference" 'BEGIN { exit !(a > b * 1.05) }'; then
    echo "soak: FAIL: memory grew by more than 5 % after the first loop" >&2
    status=1
  fi
elif [ "$status" -eq 0 ]; then
  echo "soak: the run was shorter than one loop: nothing to compare" >&2
fi
if [ "$status" -eq 0 ]; then echo "soak: PASS"; fi
exit "$status"

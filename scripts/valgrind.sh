#!/usr/bin/env bash
# valgrind memcheck over a short run of the production: `zephkit render` of a few times, then
# the developer viewer for 10 s in a small window, under a private Xvfb. Fails on any error
# memcheck reports and on any definite leak; what belongs to the drivers and system libraries
# is suppressed by the named entries of tests/valgrind.supp.
#   scripts/valgrind.sh [--bin DIR] [--pack FILE] [--times "MS ..."] [--display :N]
#     DIR   folder holding zephkit and zephview-dev (default build/bin; a RelWithDebInfo build)
#     FILE  pack to play (default DIR/ZUL-Silo.zul)
#     MS    production times rendered, one run each (default "1000 30000 60000")
# The logs stay in /tmp/zeph-valgrind/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; }
bin=build/bin
pack=""
times="1000 30000 60000"
display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --pack) pack=$2; shift 2 ;;
    --times) times=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "valgrind.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
bin=$(cd "$bin" && pwd)
[ -n "$pack" ] || pack=$bin/ZUL-Silo.zul
pack=$(cd "$(dirname "$pack")" && pwd)/$(basename "$pack")
command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed (scripts/setup.sh)" >&2; exit 2; }

logs=/tmp/zeph-valgrind
rm -rf "$logs"
mkdir -p "$logs/run" "$logs/hwy"
xvfb_pid=""
viewer_pid=""
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# libhwy (a dependency of the JPEG XL decoder that libavcodec links; nothing here calls it)
# times the processor in its start-up code with RDTSCP, which valgrind 3.19 cannot decode on
# this machine: the programs run with an empty stand-in holding the symbols libjxl imports.
cat >"$logs/hwy/stub.c" <<'EOF'
void _ZN3hwy14AlignedDeleter18DeleteAlignedArrayEPvPFvS1_S1_ES1_PFvS1_mE(void) {}
void _ZN3hwy15GetChosenTargetEv(void) {}
void _ZN3hwy16FreeAlignedBytesEPKvPFvPvS2_ES2_(void) {}
void _ZN3hwy16SupportedTargetsEv(void) {}
void _ZN3hwy20AllocateAlignedBytesEmPFPvS0_mES0_(void) {}
EOF
echo 'HWY_0 { global: _ZN3hwy*; local: *; };' >"$logs/hwy/hwy.map"
cc -shared -fPIC -o "$logs/hwy/libhwy.so.1" "$logs/hwy/stub.c" -Wl,--version-script="$logs/hwy/hwy.map" \
  -Wl,-soname,libhwy.so.1

if [ -z "$display" ]; then
  for n in $(seq 140 180); do [ -e "/tmp/.X${n}-lock" ] || { display=":$n"; break; }; done
fi
Xvfb "$display" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "valgrind.sh: Xvfb on $display did not start" >&2; exit 1; }

memcheck=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite
  --num-callers=40 --error-exitcode=99 --suppressions="$root/tests/valgrind.supp" --gen-suppressions=all)
status=0
# report NAME LOG RC: one summary line per run
report() {
  local lost errors
  lost=$(sed -n 's/.*definitely lost: \([0-9,]* bytes in [0-9,]* blocks\).*/\1/p' "$2" | tail -1)
  errors=$(sed -n 's/.*ERROR SUMMARY: \(.*\)/\1/p' "$2" | tail -1)
  echo "valgrind $1: definitely lost ${lost:-0 bytes}; errors ${errors:-?}; exit $3"
  if [ "$3" -ne 0 ]; then status=1; fi
}

for t in $times; do
  rc=0
  LD_LIBRARY_PATH=$logs/hwy "${memcheck[@]}" --log-file="$logs/render-$t.log" "$bin/zephkit" render --pack "$pack" \
    --time "$t" --warmup 0 --size 160x120 -o "$logs/render-$t.png" >"$logs/render-$t.out" 2>&1 || rc=$?
  report "render $t ms" "$logs/render-$t.log" "$rc"
done

cp "$pack" "$logs/run/ZUL-Silo.zul"
(cd "$logs/run" && LD_LIBRARY_PATH=$logs/hwy exec "${memcheck[@]}" --log-file="$logs/viewer.log" \
  "$bin/zephview-dev" --mode 0 --window) >"$logs/viewer.out" 2>&1 &
viewer_pid=$!
window=""
for _ in $(seq 3000); do  # loading under memcheck takes minutes
  window=$(xdotool search --onlyvisible --name '^zephview' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "valgrind.sh: the viewer showed no window" >&2; status=1
else
  sleep 10
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key Escape
fi
rc=0
for _ in $(seq 1200); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$viewer_pid" 2>/dev/null; then
  echo "valgrind.sh: the viewer did not end after Escape" >&2; kill "$viewer_pid"; status=1
fi
wait "$viewer_pid" || rc=$?
viewer_pid=""
report "viewer 10 s" "$logs/viewer.log" "$rc"
echo "valgrind: logs in $logs"
exit "$status"

# Live editing of the sequence: the developer viewer plays a sequence file and follows edits of
# it without a restart. A block moved, an effect added and a broken line are each seen on screen
# and as the status message (also printed); the pause state and the time shown stay across
# reloads; F6 reads the file at once; Escape still ends the program with exit code 0.
source "$(dirname "$0")/lib/common.bash"
# A viewer left running by a failed step does not always end on SIGTERM: make sure it goes.
trap 'for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done; cleanup' EXIT

mkdir -p "$WORK/run"
make_pack "$WORK/run"
seq="$WORK/run/edit.txt"
header='"Index";"Track";"Start";"Length";"Rate";"Locked";"Normalized";"Stretch";"Loop";"Ruler";"Kind";"FileName";"Stream";"StreamStart";"StreamLength";"FadeIn";"FadeOut";"Level"'
# The music of the pack; it also sets the length, which no edit below changes.
audio='9;0;0;100000;1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;"C:\Trabalho\demodata\music\QOR\Silo.ogg";1;0;100000;0;0;1,0'
block() {  # block INDEX START LENGTH DESCRIPTION
  echo "$1;1;$2;$3;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"C:\\fx\\$4\";1;0;$3;0;0;1,0"
}
# Written in place, as most editors save (the viewer must not read a half-written file).
edit() { printf '%s\n' "$header" "$audio" "$@" >"$seq"; }

edit "$(block 1 0 90000 'FX Clouds  0')"
(cd "$WORK/run" && exec "$BIN/zephview-dev" --sequence-file edit.txt --mode 0 --window) \
  >"$WORK/run.out" 2>"$WORK/run.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail zephview "$pid" "$WORK/run.err")

# The scope is 640x272 at y=104 of the 640x480 client. The console sits at its top right, the
# status message in a box along its bottom right, both in green, and a refused edit's error in a
# line above the message (it stays until the next good edit); the picture is judged on the part
# of the scope clear of all three.
picture_mean() {  # picture_mean PNG -> mean brightness of the picture, 0-1000
  convert "$1" -crop 440x190+0+104 +repage -colorspace gray -format '%[fx:int(1000*mean)]' info:
}
message_pixels() {  # message_pixels PNG -> green pixels in the message box area
  convert "$1" -crop 420x30+220+340 +repage -fx 'g>0.6 && r<0.3 && b<0.3 ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:
}
clock_line() {  # clock_line PNG OUT: the console's first line (time and progress) as a mask
  convert "$1" -crop 125x16+505+121 +repage -fx 'g>0.9 && r<0.2 && b<0.2 ? 1 : 0' "$2"
}
same_clock() {  # same_clock A.png B.png: both console time lines are drawn and identical
  local diff
  diff=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${diff%% *}" = 0 ] && [ "$(convert "$1" -format '%[fx:int(mean*w*h)]' info:)" -gt 20 ]
}
# wait_screen TEST SECONDS: screenshots until "TEST PNG" succeeds
wait_screen() {
  local test=$1 limit=$2 start=$SECONDS
  while [ $((SECONDS - start)) -lt "$limit" ]; do
    screenshot "$id" "$WORK/s.png"
    if $test "$WORK/s.png"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# burst TEXT N: screenshots one after the other, kept for later, until 2 s after the viewer
# printed TEXT for the (N+1)th time (at most 15 s): the status message shows for one second only, so there is no
# time to look at each picture in between.
burst() {
  local start=$SECONDS seen="" n=0
  rm -f "$WORK"/burst-*.png
  while [ $((SECONDS - start)) -lt 15 ]; do
    n=$((n + 1)); screenshot "$id" "$WORK/burst-$n.png"
    if [ -z "$seen" ]; then
      [ "$(grep -cF "$1" "$WORK/run.out")" -gt "$2" ] && seen=$SECONDS
    elif [ $((SECONDS - seen)) -ge 2 ]; then
      return 0
    fi
  done
}
any_shot() {  # any_shot TEST: some picture of the last burst passes TEST
  local f
  for f in "$WORK"/burst-*.png; do $1 "$f" && return 0; done
  return 1
}
lit() { [ "$(picture_mean "$1")" -gt 30 ]; }
dark() { [ "$(picture_mean "$1")" -lt 3 ]; }
message() { [ "$(message_pixels "$1")" -gt 40 ]; }
reloads() { grep -c '^Sequence reloaded$' "$WORK/run.out" || true; }
wait_line() {  # wait_line TEXT SECONDS: TEXT appears in the viewer's output
  for _ in $(seq $(($2 * 10))); do grep -qF "$1" "$WORK/run.out" && return 0; sleep 0.1; done
  return 1
}
clock_kept() {  # clock_kept PNG: the console shows the time it showed when paused
  clock_line "$1" "$WORK/clock-now.png"
  same_clock "$WORK/clock-paused.png" "$WORK/clock-now.png"
}

note "the clouds play with the music"
wait_screen lit 40 || fail "the clouds never showed (picture mean $(picture_mean "$WORK/s.png"))"
press "$id" grave
sleep 2
press "$id" c   # paused some seconds in: the time shown stands still from here on
# The pause is taken when the viewer reads the key, which a busy machine may delay, and there a
# frame can take a good part of a second: the time shown is the paused one once the looks of
# 1.5 s agree (the clock moves by hundredths from one frame to the next while it runs).
paused="" same=0
for _ in $(seq 40); do
  sleep 0.5
  screenshot "$id" "$WORK/paused.png"
  clock_line "$WORK/paused.png" "$WORK/clock-now.png"
  if [ -f "$WORK/clock-paused.png" ] && same_clock "$WORK/clock-paused.png" "$WORK/clock-now.png"; then
    same=$((same + 1))
    [ "$same" -ge 3 ] && { paused=1; break; }
  else
    same=0
    cp "$WORK/clock-now.png" "$WORK/clock-paused.png"
  fi
done
[ -n "$paused" ] || fail "the console's clock moves while paused"
sleep 1
screenshot "$id" "$WORK/s.png"
clock_kept "$WORK/s.png" || fail "the console's clock moves while paused"

note "a block moved: the clouds go to 60-90 s"
edit "$(block 1 60000 30000 'FX Clouds  0')"
burst "Sequence reloaded" 0
wait_line "Sequence reloaded" 5 || fail "no reload reported"
any_shot message || fail "no status message on screen"
wait_screen dark 5 || fail "the moved block still shows (picture mean $(picture_mean "$WORK/s.png"))"
clock_kept "$WORK/s.png" || fail "the time shown changed with the reload"

note "a broken line: its error as the status message, the running sequence kept"
edit "$(block 1 60000 30000 'FX Clouds  0')" '2;1;1000;1000;1;FALSE'
burst "has fewer than 18 values." 0
wait_line "LoadEDL: Line 4 has fewer than 18 values." 5 || { cat "$WORK/run.out"; fail "no error reported"; }
any_shot message || fail "no status message on screen"
kill -0 "$pid" || fail "the viewer ended on a broken sequence"
no_window "Error message" || fail "a broken sequence raised an error box"
screenshot "$id" "$WORK/s.png"
dark "$WORK/s.png" || fail "the picture changed on a broken sequence"

note "an effect added: the grid shows at once, still paused at the same time"
edit "$(block 1 60000 30000 'FX Clouds  0')" "$(block 2 0 90000 'FX Grid  1')"
wait_screen lit 10 || fail "the added grid does not show"
wait_line "New: Grid" 5 || fail "the grid was not created"
[ "$(reloads)" = 2 ] || fail "$(reloads) reloads reported, not 2"
clock_kept "$WORK/s.png" || fail "the time shown changed with the reload"
sleep 1.2
screenshot "$id" "$WORK/p1.png"; sleep 1; screenshot "$id" "$WORK/p2.png"
diff=$(compare -metric AE "$WORK/p1.png" "$WORK/p2.png" null: 2>&1 || true)
[ "${diff%% *}" = 0 ] || fail "the picture moves: the pause was not kept ($diff pixels differ)"

note "F6 reads the file at once"
press "$id" F6
for _ in $(seq 30); do [ "$(reloads)" = 3 ] && break; sleep 0.1; done
[ "$(reloads)" = 3 ] || fail "F6 did not reload ($(reloads) reloads)"

note "resumed, the grid and the clock move on"
press "$id" c
sleep 1.2
screenshot "$id" "$WORK/r1.png"; sleep 1; screenshot "$id" "$WORK/r2.png"
diff=$(compare -metric AE "$WORK/r1.png" "$WORK/r2.png" null: 2>&1 || true)
[ "${diff%% *}" != 0 ] || fail "the picture stands still after resuming"
! clock_kept "$WORK/r2.png" || fail "the clock stands still after resuming"

cp "$WORK/r2.png" /tmp/zeph-e2e-live-edit.png 2>/dev/null || true
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "exit code $rc"
[ ! -s "$WORK/run.err" ] || { cat "$WORK/run.err"; fail "the viewer reported an error"; }
echo "live edit scenario passed"

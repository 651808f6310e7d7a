# Live authoring: the developer viewer plays a production from its own files (the pack
# extracted with zephkit pack extract --all, played with --content) and follows every change:
# a picture rewritten while playing, a broken picture (the old one stays, the error shows), a
# scene whose camera moved. The timeline panel (F8): a click on its ruler seeks there (the
# console's time), a block dragged moves it in the sequence file and on screen, Ctrl+Z puts the
# file back. From each change to the first frame drawn after it, the time is printed.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/viewer.bash"
trap 'for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done; cleanup' EXIT

mkdir -p "$WORK/run"
"$BIN/zephkit" pack extract "$BIN/ZUL-Silo.zul" --all -o "$WORK/run/content" || fail "pack extract --all failed"
C=$WORK/run/content/C/Trabalho/democode/zephkit
seq=$C/demos/qor.txt
picture=$C/fxwobbler/silo.jpg
scene=$C/fxplayer/qor/silo_fields.ase
[ -f "$seq" ] && [ -f "$picture" ] && [ -f "$scene" ] || fail "the extracted files are not where the entry names put them"

# A short sequence of the production's own data: the wobbling silo 0-50 s (track 1), the silo
# fields 50-100 s (track 2), with the production's music.
header=$(head -1 "$seq")
audio=$(grep -F ';AUDIO;' "$seq")
{
  echo "$header"
  echo "$audio"
  echo '2;1;0;50000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;"C:\Trabalho\demodata\fx\FX Wobbler silo 1";1;0;50000;0;0;1,0'
  echo '3;2;50000;50000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;"C:\Trabalho\demodata\fx\FX Player silo_fields 1";1;0;50000;0;0;1,0'
} >"$WORK/seq.txt"
mv "$WORK/seq.txt" "$seq"
cp "$seq" "$WORK/seq-original.txt"

start_viewer --content content/manifest.txt --mode 1 --window
W=800; H=600
# The scope is 800x340 at y=130; the console at its top right, the status message at its
# bottom right, the panel (when shown) from y=396 down. The picture is judged left of the
# console and above the panel.
SCOPE=560x250+10+140
count() { count_pixels "$WORK/s.png" "$SCOPE" "$1"; }
RED='r>0.4 && g<0.2*r && b<0.2*r'  # the red picture at any of the wobbler's brightnesses; its own browns are not
# differing A B: pixels of the picture area that differ between two screenshots (by more than a
# little: the software renderer draws the same frame the same way)
differing() {
  local d
  convert "$1" -crop "$SCOPE" +repage "$WORK/diff-a.png"
  convert "$2" -crop "$SCOPE" +repage "$WORK/diff-b.png"
  d=$(compare -metric AE -fuzz 8% "$WORK/diff-a.png" "$WORK/diff-b.png" null: 2>&1 || true)
  echo "${d%% *}" | sed 's/[^0-9].*//'
}
# wait_change REF MIN SECONDS: screenshots until at least MIN pixels differ from REF
wait_change() {
  local end=$((SECONDS + $3))
  while [ "$SECONDS" -le "$end" ]; do
    shot; PIXELS=$(differing "$1" "$WORK/s.png")
    [ "${PIXELS:-0}" -ge "$2" ] && return 0
    alive "waiting for the picture to change"; sleep 0.2
  done
  return 1
}
error_shown() {  # the lasting error line (orange, above the green status message) at the scope's bottom
  [ "$(count_pixels "$1" 790x24+5+402 'r>0.8 && g>0.5 && g<0.85 && b<0.45')" -gt 40 ]
}

# on_screen TEXT COUNT: after COUNT lines "On screen at", the next one (the first frame drawn
# after a reload); LATENCY is the time from $changed (ms since the epoch) to it.
LATENCY=""
wait_shown() {
  local before=$1 end=$((SECONDS + 30)) t
  while [ "$SECONDS" -le "$end" ]; do
    if [ "$(count_out 'On screen at')" -gt "$before" ]; then
      t=$(grep -F 'On screen at' "$WORK/run.out" | sed -n "$((before + 1))p" | sed 's/.*On screen at \([0-9]*\).*/\1/')
      LATENCY=$((t - changed))
      return 0
    fi
    alive "waiting for a reload"; sleep 0.05
  done
  return 1
}
# replace FILE NEW: NEW renamed over FILE, as editors save; $changed is when
replace() { changed=$(date +%s%3N); mv "$2" "$1"; }

note "the wobbling silo plays; paused at about 8 s"
# The console shows once loading has finished.
end=$((SECONDS + 90))
while :; do
  press "$ID" grave; sleep 0.5; shot
  [ "$(count_pixels "$WORK/s.png" 110x90+670+145 'g>0.6 && r<0.3 && b<0.3')" -gt 50 ] && break
  press "$ID" grave
  [ "$SECONDS" -le "$end" ] || fail "the console never showed"
done
press "$ID" c
timeout 10 xdotool key --delay 20 --repeat 6 Right || fail "xdotool did not finish"
sleep 1; shot "$WORK/silo.png"; shot
[ "$(count 'r+g+b > 0.5')" -gt 10000 ] || fail "the wobbler does not show"
[ "$(count "$RED")" -lt 2000 ] || { keep_shot "$WORK/s.png" live-content-failed; fail "the picture is red before the edit"; }
cp "$picture" "$WORK/silo.jpg"

note "a picture rewritten while playing shows at once"
convert -size 512x512 xc:'#ff1010' "$WORK/red.jpg"
n=$(count_out 'On screen at')
replace "$picture" "$WORK/red.jpg"
wait_shown "$n" || fail "the picture was not reloaded: $(tail -5 "$WORK/run.out")"
note "picture: ${LATENCY} ms from the change to the first frame drawn"
echo "latency picture ${LATENCY}" >>"$WORK/latency.txt"
grep -qF 'Reloaded C/Trabalho/democode/zephkit/fxwobbler/silo.jpg: Wobbler' "$WORK/run.out" || fail "no reload message"
wait_pixels "$SCOPE" "$RED" 20000 10 || { keep_shot "$WORK/s.png" live-content-failed; fail "the new picture does not show ($PIXELS red pixels)"; }
keep_shot "$WORK/s.png" live-content-picture
cp "$WORK/s.png" "$WORK/red.png"

note "a broken picture: the old one stays and the error shows"
printf 'not a picture at all' >"$WORK/broken.jpg"
replace "$picture" "$WORK/broken.jpg"
wait_out "fxwobbler/silo.jpg: Map: The picture cannot be decoded." 20 || fail "no error for the broken picture"
sleep 0.5; shot
error_shown "$WORK/s.png" || fail "the error is not on screen"
[ "$(differing "$WORK/red.png" "$WORK/s.png")" -lt 500 ] || fail "the old picture went with the broken one"
no_window "Error message" || fail "an error box appeared"
keep_shot "$WORK/s.png" live-content-broken-picture

note "the next good save loads"
replace "$picture" "$WORK/silo.jpg"
wait_change "$WORK/red.png" 20000 10 || fail "the picture after the broken one does not show ($PIXELS pixels changed)"
[ "$(differing "$WORK/silo.png" "$WORK/s.png")" -lt 500 ] || fail "the silo picture is not the one shown before"
shot; error_shown "$WORK/s.png" && fail "the error stays after a good save"

note "the time the keys give: 60 s (X, then Right 60 times), with the silo fields"
press "$ID" x
timeout 30 xdotool key --delay 20 --repeat 60 Right || fail "xdotool did not finish"
sleep 1; shot "$WORK/keys.png"
clock() { convert "$1" -crop 36x12+655+150 +repage -fx 'g>0.9 && r<0.2 && b<0.2 ? 1 : 0' "$2"; }
clock "$WORK/keys.png" "$WORK/clock-keys.png"
[ "$(differing "$WORK/silo.png" "$WORK/keys.png")" -gt 20000 ] || fail "the wobbler still shows at 60 s"
[ "$(count_pixels "$WORK/keys.png" "$SCOPE" 'r+g+b > 0.3')" -gt 5000 ] || fail "the silo fields do not show at 60 s"

note "the timeline panel: a click on the ruler at 60.5 s seeks there"
press "$ID" x
sleep 0.5
press "$ID" F8
sleep 1
# The axis runs from x=62 to x=792 over the production's 184 s.
xat() { echo $(( 62 + $1 * 730 / 184000 )); }
xdotool mousemove --window "$ID" "$(xat 60500)" 424 click 1
sleep 1; shot "$WORK/ruler.png"
keep_shot "$WORK/ruler.png" live-content-panel
clock "$WORK/ruler.png" "$WORK/clock-ruler.png"
diff=$(compare -metric AE "$WORK/clock-keys.png" "$WORK/clock-ruler.png" null: 2>&1 || true)
[ "${diff%% *}" = 0 ] || fail "the console's time after the click differs from 01:00 ($diff pixels)"
[ "$(differing "$WORK/silo.png" "$WORK/ruler.png")" -gt 20000 ] || fail "the click did not seek into the silo fields"

note "a scene file edited (its camera moved) shows at once"
perl -pe 'if (/\*NODE_NAME "(.*)"/) { $cam = ($1 eq "Flyover") && $inanim; }
  $inanim = 1 if /\*TM_ANIMATION/; $inanim = 0 if /\*CAMERAOBJECT|\*GEOMOBJECT/;
  s/^(\s*\*CONTROL_TCB_POS_KEY\s+\S+\s+\S+\s+\S+\s+)(\S+)/${1}300.0000/ if $cam' "$scene" >"$WORK/moved.ase"
cmp -s "$scene" "$WORK/moved.ase" && fail "the camera was not moved in the copy"
n=$(count_out 'On screen at')
replace "$scene" "$WORK/moved.ase"
wait_shown "$n" || fail "the scene was not reloaded: $(tail -5 "$WORK/run.out")"
note "scene: ${LATENCY} ms from the change to the first frame drawn"
echo "latency scene ${LATENCY}" >>"$WORK/latency.txt"
grep -qF 'silo_fields.ase: Player' "$WORK/run.out" || fail "no reload message for the scene"
wait_change "$WORK/ruler.png" 10000 10 || fail "the picture did not change with the camera ($PIXELS pixels)"
sleep 0.3; shot "$WORK/moved.png"
keep_shot "$WORK/moved.png" live-content-camera-moved

note "a block dragged in the panel: the wobbler to 40-90 s"
# Its row (track 1) is the first, y 460-500; the drag moves it by 40 s.
from=$(xat 25000); to=$(xat 65000)
xdotool mousemove --window "$ID" "$from" 485 mousedown 1 sleep 0.1 mousemove --window "$ID" $((from + 20)) 485 \
  sleep 0.1 mousemove --window "$ID" "$to" 485 sleep 0.1 mouseup 1
wait_out "Block 2: " 10 || fail "the drag wrote nothing: $(tail -3 "$WORK/run.out")"
start=$(sed -n 3p "$seq" | cut -d';' -f3)
[ "$start" -ge 39000 ] && [ "$start" -le 41000 ] || fail "the block's start in the file is $start, not about 40000"
diff <(sed 3d "$seq") <(sed 3d "$WORK/seq-original.txt") >/dev/null || fail "other lines of the sequence file changed"
[ "$(sed -n 3p "$seq" | cut -d';' -f4-)" = "$(sed -n 3p "$WORK/seq-original.txt" | cut -d';' -f4-)" ] ||
  fail "more than the start changed on the block's line"
wait_out "Reloaded C/Trabalho/democode/zephkit/demos/qor.txt: sequence" 10 || fail "the edit was not reloaded"
wait_change "$WORK/moved.png" 10000 10 || fail "the moved wobbler does not show at 60.5 s ($PIXELS pixels changed)"
keep_shot "$WORK/s.png" live-content-block-moved

note "Ctrl+Z puts the sequence file back"
press "$ID" ctrl+z
for _ in $(seq 50); do cmp -s "$seq" "$WORK/seq-original.txt" && break; sleep 0.1; done
cmp -s "$seq" "$WORK/seq-original.txt" || fail "Ctrl+Z did not restore the sequence file"
for _ in $(seq 100); do [ "$(count_out 'demos/qor.txt: sequence')" -ge 2 ] && break; sleep 0.1; done
[ "$(count_out 'demos/qor.txt: sequence')" -ge 2 ] || fail "the undone edit was not reloaded"
sleep 0.5; shot
[ "$(differing "$WORK/moved.png" "$WORK/s.png")" -lt 2000 ] || fail "the screen is not as before the drag"

note "F6 reloads everything"
press "$ID" F6
wait_out "Reloaded everything" 60 || fail "F6 did not reload everything: $(tail -3 "$WORK/run.out")"

cat "$WORK/latency.txt"
press "$ID" Escape
wait_exit "$VIEWER" 30
[ "$RC" = 0 ] || { tail -40 "$WORK/run.err"; fail "exit code $RC"; }
[ ! -s "$WORK/run.err" ] || { cat "$WORK/run.err"; fail "the viewer reported an error"; }
echo "live content scenario passed"

# The developer viewer keeps drawing frames until Escape: with the console on, its clock line
# changes from one screenshot to the next, Space on an effect without modes changes nothing;
# Escape ends the program with exit code 0.
source "$(dirname "$0")/lib/common.bash"

mkdir -p "$WORK/run"
make_pack "$WORK/run"
(cd "$WORK/run" && exec "$BIN/zephview-dev" --mode 1 --window) >"$WORK/run.out" 2>"$WORK/run.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail zephview "$pid" "$WORK/run.err")
[ "$(geometry "$id")" = "800x600" ] || fail "window is $(geometry "$id"), not 800x600"
# The console sits at the top right of the scope (800x340 at y=130); its first line is pure
# green. It shows once loading has finished (the effects load one per frame first).
crop="200x60+600+130"
green_pixels() {  # green_pixels PNG -> count of pure green pixels in the console area
  convert "$1" -crop "$crop" +repage -fx 'g>0.8 && r<0.2 && b<0.2 ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:
}
press "$id" grave
lit=0
for _ in $(seq 40); do
  screenshot "$id" "$WORK/a.png"
  lit=$(green_pixels "$WORK/a.png")
  [ "$lit" -gt 30 ] && break
  sleep 0.5
done
[ "$lit" -gt 30 ] || fail "no console text drawn ($lit green pixels)"
# Space during the opening clouds block: the clouds have no modes, so there is nothing to cycle
# and the viewer goes on (no error box, still drawing below).
press "$id" space
sleep 1.2
screenshot "$id" "$WORK/b.png"
kill -0 "$pid" || fail "the viewer stopped by itself"
no_window "Error message" || fail "Space on the clouds raised an error"
convert "$WORK/a.png" -crop "$crop" +repage -fx 'g>0.8 && r<0.2 && b<0.2 ? 1 : 0' "$WORK/a-console.png"
convert "$WORK/b.png" -crop "$crop" +repage -fx 'g>0.8 && r<0.2 && b<0.2 ? 1 : 0' "$WORK/b-console.png"
diff=$(compare -metric AE "$WORK/a-console.png" "$WORK/b-console.png" null: 2>&1 || true)
[ "${diff%% *}" != 0 ] || fail "two frames 1.2 s apart show the same console: not redrawing"
# Outside the scope the letterbox bars stay black.
[ "$(pixel "$WORK/b.png" 400 20)" = "0,0,0" ] || fail "top bar is not black"

cp "$WORK/b.png" /tmp/zeph-e2e-viewer.png 2>/dev/null || true
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "exit code $rc"
[ ! -s "$WORK/run.err" ] || { cat "$WORK/run.err"; fail "the viewer reported an error"; }
note "full screen at the display's own mode (1600x1200 on the test display)"
id=""
for attempt in 1 2; do
  (cd "$WORK/run" && exec "$BIN/zephview-dev" --mode 5 --fullscreen) >"$WORK/fs.out" 2>"$WORK/fs.err" &
  pid=$!; PIDS+=("$pid")
  if id=$(wait_window zephview 30 "$pid"); then break; fi
  # The display refused the mode: say what it offers, dismiss the box, try once more.
  cat "$WORK/fs.err"; xdpyinfo | grep dimensions || true
  dismiss_box "Error message" 5 || true
  wait_exit "$pid" 20
  id=""
done
[ -n "$id" ] || fail "no full-screen window"
sleep 1
[ "$(geometry "$id")" = "1600x1200" ] || fail "full-screen window is $(geometry "$id")"
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "full screen: exit code $rc"
echo "viewer scenario passed"

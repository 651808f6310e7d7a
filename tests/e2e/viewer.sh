# The developer viewer keeps drawing frames until Escape: with the console on, its clock line
# changes from one screenshot to the next; Escape ends the program with exit code 0.
source "$(dirname "$0")/lib/common.bash"

mkdir -p "$WORK/run"
make_pack "$WORK/run"
(cd "$WORK/run" && exec "$BIN/zephview-dev" --mode 1 --window) >"$WORK/run.out" 2>"$WORK/run.err" &
pid=$!; PIDS+=("$pid")
id=$(wait_window zephview 20) || { cat "$WORK/run.err"; fail "no main window"; }
[ "$(geometry "$id")" = "800x600" ] || fail "window is $(geometry "$id"), not 800x600"
sleep 1
press "$id" grave          # the console
sleep 0.5
screenshot "$id" "$WORK/a.png"
sleep 1.2
screenshot "$id" "$WORK/b.png"
kill -0 "$pid" || fail "the viewer stopped by itself"

# The console sits at the top right of the scope (800x340 at y=130): its text must change.
crop="200x60+600+130"
convert "$WORK/a.png" -crop "$crop" +repage "$WORK/a-console.png"
convert "$WORK/b.png" -crop "$crop" +repage "$WORK/b-console.png"
lit=$(convert "$WORK/a-console.png" -channel G -separate -format '%[fx:maxima]' info:)
awk -v v="$lit" 'BEGIN { exit !(v > 0.5) }' || fail "no console text drawn (green maximum $lit)"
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
(cd "$WORK/run" && exec "$BIN/zephview-dev" --mode 5 --fullscreen) >"$WORK/fs.out" 2>"$WORK/fs.err" &
pid=$!; PIDS+=("$pid")
id=$(wait_window zephview 20) || { cat "$WORK/fs.err"; fail "no full-screen window"; }
sleep 1
[ "$(geometry "$id")" = "1600x1200" ] || fail "full-screen window is $(geometry "$id")"
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "full screen: exit code $rc"
echo "viewer scenario passed"

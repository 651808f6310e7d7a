# The presentation player's launcher as a person uses it: "Exit" ends without touching the
# pack; "Window" and Enter start a windowed run at the chosen size, Escape ends it.
source "$(dirname "$0")/lib/common.bash"

note "Exit: exit code 0, the pack is never opened (there is none here)"
mkdir -p "$WORK/empty"
(cd "$WORK/empty" && exec "$BIN/zephview") >"$WORK/exit.out" 2>"$WORK/exit.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail Nimbral "$pid" "$WORK/exit.err")
screenshot "$id" "$WORK/launcher.png"
[ "$(convert "$WORK/launcher.png" -format '%[fx:standard_deviation>0.01]' info:)" = 1 ] || fail "the launcher is blank"
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "Exit ended with $rc"
[ ! -s "$WORK/exit.err" ] || { cat "$WORK/exit.err"; fail "Exit reported something"; }
no_window zephview || fail "a main window appeared after Exit"

note "Window + Enter: a windowed run at the preselected size (640x480)"
mkdir -p "$WORK/play"
make_pack "$WORK/play"
(cd "$WORK/play" && exec "$BIN/zephview") >"$WORK/play.out" 2>"$WORK/play.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail Nimbral "$pid" "$WORK/play.err")
press "$id" alt+w Return
main=$(window_or_fail zephview "$pid" "$WORK/play.err")
sleep 1
geom=$(geometry "$main")
note "main window geometry: $geom"
[ "$geom" = "640x480" ] || fail "unexpected window size $geom"
press "$main" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "the run ended with $rc"
[ ! -s "$WORK/play.err" ] || { cat "$WORK/play.err"; fail "the run reported an error"; }
echo "launcher scenario passed"

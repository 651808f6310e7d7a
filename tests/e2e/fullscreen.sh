# Full screen on a display that offers no 640x480 mode (a 1280x1024 screen, as most desktops
# are): the launcher's default (Enter) plays full screen, the window covers the screen, and the
# 640x480 picture is scaled to fit (1280x960) and centred, with the 2.35:1 scope letterboxed
# inside it as at 640x480. Escape ends the run with exit code 0.
source "$(dirname "$0")/lib/common.bash"

# A display of its own, so the screen size is known.
own_display 1280x1024x24
[[ "$(xdpyinfo 2>/dev/null)" == *"1280x1024 pixels"* ]] || fail "no 1280x1024 display"

mkdir -p "$WORK/play"
make_pack "$WORK/play"
(cd "$WORK/play" && exec "$BIN/zephview") >"$WORK/play.out" 2>"$WORK/play.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail Nimbral "$pid" "$WORK/play.err")
press "$id" Return
main=$(window_or_fail zephview "$pid" "$WORK/play.err")
geom=""
for _ in $(seq 30); do
  geom=$(geometry "$main")
  [ "$geom" = "1280x1024" ] && break
  sleep 0.2
done
[ "$geom" = "1280x1024" ] || fail "the full-screen window is $geom, not the screen's 1280x1024"

# 640x480 scaled by 2 is 1280x960, 32 rows from the top; the scope (640x272 at row 104 of the
# picture) lands on rows 240-783. Wait until the production draws in it.
lit() {  # lit PNG GEOMETRY -> mean brightness (0-1) of that part of the screen
  convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:
}
shown=0
for _ in $(seq 40); do
  import -window root "$WORK/screen.png"
  if [ "$(convert xc: -format "%[fx:$(lit "$WORK/screen.png" 1280x520+0+252)>0.02]" info:)" = 1 ]; then shown=1; break; fi
  sleep 0.5
done
[ "$shown" = 1 ] || fail "nothing drawn in the scope"
cp "$WORK/screen.png" /tmp/zeph-e2e-fullscreen.png 2>/dev/null || true
for band in 1280x236+0+0 1280x236+0+788; do
  v=$(lit "$WORK/screen.png" "$band")
  [ "$(convert xc: -format "%[fx:$v<0.002]" info:)" = 1 ] || fail "the band $band outside the scope is not black ($v)"
done

press "$main" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "the run ended with $rc"
[ ! -s "$WORK/play.err" ] || { cat "$WORK/play.err"; fail "the run reported an error"; }

note "viewer: Alt+Enter from an 800x600 window to full screen and back"
(cd "$WORK/play" && exec "$BIN/zephview-dev" --mode 1 --window) >"$WORK/dev.out" 2>"$WORK/dev.err" &
pid=$!; PIDS+=("$pid")
main=$(window_or_fail zephview "$pid" "$WORK/dev.err")
[ "$(geometry "$main")" = "800x600" ] || fail "the viewer window is $(geometry "$main")"
sleep 2
press "$main" alt+Return
for _ in $(seq 30); do [ "$(geometry "$main")" = "1280x1024" ] && break; sleep 0.2; done
[ "$(geometry "$main")" = "1280x1024" ] || fail "Alt+Enter gave a window of $(geometry "$main")"
# 800x600 scaled by 1.6 is 1280x960 at row 32; its 800x340 scope lands on rows 232-775.
# Frames are slow under the sanitizers: wait for one drawn at the new size.
ok=0
for _ in $(seq 40); do
  import -window root "$WORK/dev.png"
  band=$(lit "$WORK/dev.png" 1280x228+0+0)
  scope=$(lit "$WORK/dev.png" 1280x520+0+244)
  if [ "$(convert xc: -format "%[fx:$band<0.002 && $scope>0.02]" info:)" = 1 ]; then ok=1; break; fi
  sleep 0.5
done
cp "$WORK/dev.png" /tmp/zeph-e2e-dev-fs.png 2>/dev/null || true
[ "$ok" = 1 ] || fail "after Alt+Enter: band above the scope $band (want black), scope $scope (want lit)"
press "$main" alt+Return
for _ in $(seq 30); do [ "$(geometry "$main")" = "800x600" ] && break; sleep 0.2; done
[ "$(geometry "$main")" = "800x600" ] || fail "leaving full screen gave a window of $(geometry "$main")"
press "$main" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "the viewer ended with $rc"
[ ! -s "$WORK/dev.err" ] || { cat "$WORK/dev.err"; fail "the viewer reported an error"; }
echo "full-screen scenario passed"

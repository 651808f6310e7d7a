# The developer viewer's right-button menu on the real window: it opens over the picture at
# the click, System > Toggle Console chosen with the keyboard shows the console, System >
# 4:3 Aspect Ratio chosen with the mouse takes the letterbox bars away, F4 saves the scope as
# zephview-01.jpg without any box; Escape still ends the program with exit code 0.
source "$(dirname "$0")/lib/common.bash"

mkdir -p "$WORK/run"
make_pack "$WORK/run"
(cd "$WORK/run" && exec "$BIN/zephview-dev" --mode 1 --window) >"$WORK/run.out" 2>"$WORK/run.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail zephview "$pid" "$WORK/run.err")

# The menu opens at the click; clicked near the bottom it opens upwards, so its last rows sit
# just above the click whatever the number of effects: rows are 23 pixels high inside a
# 3-pixel border ("Timeline" 564-587, "System" 541-564 for a click at y=590).
X=150; Y=590
menu_open() { [ "$(pixel "$1" $((X + 10)) $((Y - 14)))" = "250,250,251" ]; }
open_menu() {
  local tries=0
  while :; do
    focus "$id"
    xdotool mousemove --window "$id" "$X" "$Y" click 3
    sleep 0.8
    screenshot "$id" "$WORK/menu.png"
    menu_open "$WORK/menu.png" && return 0
    # Still loading (no menu then) or the frame was not shown yet.
    tries=$((tries + 1)); [ "$tries" -lt 40 ] || fail "no menu after a right click"
    sleep 0.5
  done
}

note "keyboard: Up Up (System), Right, Return (Toggle Console)"
open_menu
cp "$WORK/menu.png" /tmp/zeph-e2e-menu.png 2>/dev/null || true
[ "$(pixel "$WORK/menu.png" 400 20)" = "0,0,0" ] || fail "the letterbox bar is not black before the menu"
xdotool key Up; sleep 0.2; xdotool key Up; sleep 0.2; xdotool key Right; sleep 0.4
screenshot "$id" "$WORK/submenu.png"
xdotool key Return
crop="200x60+600+130"
green_pixels() {
  convert "$1" -crop "$crop" +repage -fx 'g>0.8 && r<0.2 && b<0.2 ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:
}
lit=0
for _ in $(seq 20); do
  sleep 0.3
  screenshot "$id" "$WORK/console.png"
  lit=$(green_pixels "$WORK/console.png")
  [ "$lit" -gt 30 ] && break
done
[ "$lit" -gt 30 ] || fail "Toggle Console from the menu drew no console ($lit green pixels)"
menu_open "$WORK/console.png" && fail "the menu is still shown after its item was chosen"

note "mouse: System row, then 4:3 Aspect Ratio in the submenu, then a click"
open_menu
# The System submenu (11 rows, 231 pixels) does not fit below its row: it sits on the bottom
# edge, its "4:3 Aspect Ratio" row at 427-450, to the right of the main menu (whose right
# border, in 130,134,142, is found along the System row).
xdotool mousemove --window "$id" $((X + 10)) $((Y - 38)); sleep 0.5
screenshot "$id" "$WORK/system.png"
right=$(convert "$WORK/system.png" -crop "800x1+0+$((Y - 30))" +repage txt:- | grep -i '#82868E' |
  sed 's/^\([0-9]*\),.*/\1/' | awk -v x="$X" '$1 > x' | head -1)
[ -n "$right" ] || fail "no right border of the menu along the System row"
xdotool mousemove --window "$id" $((right + 60)) 438; sleep 0.5
screenshot "$id" "$WORK/hover.png"
xdotool click 1
bars=""
for _ in $(seq 20); do
  sleep 0.3
  screenshot "$id" "$WORK/wide.png"
  bars=$(pixel "$WORK/wide.png" 400 20)
  [ "$bars" != "0,0,0" ] && break
done
[ "$bars" != "0,0,0" ] || fail "4:3 from the menu left the letterbox bar ($bars at 400,20)"

note "F4: the scope as zephview-01.jpg"
press "$id" F4
for _ in $(seq 20); do [ -s "$WORK/run/zephview-01.jpg" ] && break; sleep 0.2; done
[ -s "$WORK/run/zephview-01.jpg" ] || fail "no zephview-01.jpg"
[ "$(identify -format '%wx%h %m' "$WORK/run/zephview-01.jpg")" = "800x600 JPEG" ] ||
  fail "screenshot is $(identify -format '%wx%h %m' "$WORK/run/zephview-01.jpg"), not the 4:3 scope"
no_window "Error message" || fail "an error box appeared"

kill -0 "$pid" || fail "the viewer stopped by itself"
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "exit code $rc"
[ ! -s "$WORK/run.err" ] || { cat "$WORK/run.err"; fail "the viewer reported an error"; }
echo "menu scenario passed"

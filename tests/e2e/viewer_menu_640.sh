# Every item of the developer viewer's menu clicked with the mouse in a 640x480 window, where the
# menu is taller than the window: it opens in two columns inside the window, each effect's
# submenu beside its row. Every mode of every effect, the scene file listed under the players,
# the file choosers (cancelled), every System item (full screen and back, the render dialog
# cancelled, the OpenGL report, whose box fits the screen) and every Timeline item; the viewer
# goes on through all of them, and Escape still ends it with exit code 0.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/viewer.bash"

mkdir -p "$WORK/run/fxplayer"
make_pack "$WORK/run"
cp "$ZEPH_TEST_FIXTURES/fxplayer/cube3cams.ase" "$WORK/run/fxplayer/"
mapfile -t EFFECTS < <(production_effects)
[ "${#EFFECTS[@]}" -ge 10 ] || fail "could not read the production's effects (${#EFFECTS[@]})"
start_viewer --mode 0 --window
W=640; H=480
[ "$(geometry "$ID")" = "${W}x$H" ] || fail "the window is $(geometry "$ID")"

# Opened at the bottom right, the menu goes up and left of the click.
X=620; Y=460
open_menu "$X" "$Y" $((X - 10)) $((Y - 10))
keep_shot "$WORK/menu.png" viewer-menu-640x480
L=$(borders "$WORK/menu.png" y 240 | head -1); R=$(borders "$WORK/menu.png" y 240 | tail -1)
T=$(borders "$WORK/menu.png" x $((L + 10)) | head -1); B=$(borders "$WORK/menu.png" x $((L + 10)) | tail -1)
[ -n "$L" ] && [ -n "$T" ] || fail "no menu border found"
[ "$L" -ge 0 ] && [ "$R" -lt "$W" ] && [ "$T" -ge 0 ] && [ "$B" -lt "$H" ] || fail "the menu ($L-$R x $T-$B) leaves the window"
note "main menu at x $L-$R, y $T-$B"

# The main menu's rows: the effects, a separator, System, Timeline; laid out as the viewer
# does, down a column until the next row would pass the bottom.
ITEMS=("${EFFECTS[@]}" "-" System Timeline)
COL=(); TOP=()
col=0; y=0
for it in "${ITEMS[@]}"; do
  h=23; [ "$it" = "-" ] && h=9
  if [ "$y" -gt 0 ] && [ $((y + h)) -gt $((H - 6)) ]; then col=$((col + 1)); y=0; fi
  COL+=("$col"); TOP+=("$y"); y=$((y + h))
done
NCOLS=$((col + 1))
[ "$NCOLS" -ge 2 ] || fail "expected the menu in columns at ${W}x$H"
CW=$(((R - L + 1 - 6) / NCOLS))

# For main row j: the pointer on it (ROWX, ROWY), the column of its submenu's border (EDGEX: the
# left one when the submenu opens to the right of the row's column, else the right one) and a
# column inside the submenu to click in (SUBX).
row_at() {
  local j=$1 c=${COL[$1]}
  ROWLEFT=$((L + 3 + c * CW)); ROWX=$((ROWLEFT + 40)); ROWY=$((T + 3 + TOP[j] + 11))
  if [ "$c" -lt $((NCOLS - 1)) ]; then
    EDGEX=$((ROWLEFT + CW + 1)); SUBX=$((EDGEX + 40)); SUBLEFT=$EDGEX
  else
    EDGEX=$((ROWLEFT - 2)); SUBX=$((EDGEX - 40)); SUBLEFT=""
  fi
}
dismiss() { xdotool mousemove --window "$ID" $((W - 5)) $((H - 3)) click 1; sleep 0.1; }

# hover J FILE: with the menu open, the pointer on main row J, the picture in FILE; sets SUBTOP
# and SUBH (0 without a submenu) from the longest run of border pixels along EDGEX, and
# SUBLEFT. Rows and submenus are kept in SUB_TOP[J], SUB_H[J], SUB_LEFT[J].
SUB_TOP=(); SUB_H=(); SUB_LEFT=()
hover() {
  row_at "$1"
  xdotool mousemove --window "$ID" "$ROWX" "$ROWY"
  sleep 0.25; shot "$2"
  read -r SUBTOP SUBH < <(borders "$2" x "$EDGEX" | awk '
    NR == 1 || $1 != last + 1 { start = $1 }
    { last = $1; if ($1 - start + 1 > best) { best = $1 - start + 1; top = start } }
    END { if (best > 20) print top, best; else print 0, 0 }')
  if [ "$SUBH" != 0 ] && [ -z "$SUBLEFT" ]; then
    SUBLEFT=$(borders "$2" y $((SUBTOP + 5)) | awk -v x="$SUBX" '$1 < x' | tail -1)
  fi
  SUB_TOP[$1]=$SUBTOP; SUB_H[$1]=$SUBH; SUB_LEFT[$1]=$SUBLEFT
}
use_sub() { SUBTOP=${SUB_TOP[$1]}; SUBH=${SUB_H[$1]}; SUBLEFT=${SUB_LEFT[$1]}; }

# item_y K SEPARATORS: the middle of the submenu's row K with that many separators above it
item_y() { echo $((SUBTOP + 3 + 23 * $1 + 9 * $2 + 11)); }

# click_item J Y: opens the menu, goes to main row J, then to (SUBX, Y) in its submenu, clicks.
# The viewer takes the events in order, so nothing needs to be waited for in between.
click_item() {
  row_at "$1"
  xdotool mousemove --window "$ID" "$X" "$Y" click 3 sleep 0.05 mousemove --window "$ID" "$ROWX" "$ROWY" \
    sleep 0.03 mousemove --window "$ID" "$SUBX" "$2" sleep 0.03 click 1
  clicked=$((clicked + 1))
}
# click_row J: the main row itself (an effect without modes)
click_row() {
  row_at "$1"
  xdotool mousemove --window "$ID" "$X" "$Y" click 3 sleep 0.05 mousemove --window "$ID" "$ROWX" "$ROWY" \
    sleep 0.03 click 1
  clicked=$((clicked + 1))
}

# checked FILE X Y: a check mark (dark strokes) left of the text of the row whose middle is Y
checked() { [ "$(dark_pixels "$1" "16x16+$(($2 + 8))+$(($3 - 8))")" -ge 8 ]; }

chooser_open() { [ "$(pixel "$WORK/s.png" 300 40)" = "209,209,209" ]; }
# cancel_chooser: waits for the file chooser, cancels it with Escape
cancel_chooser() {
  local end=$((SECONDS + 20))
  while :; do
    shot; chooser_open && break
    [ "$SECONDS" -le "$end" ] || { keep_shot "$WORK/s.png" viewer-no-chooser; fail "no file chooser"; }
    no_window zephview-dev || fail "an error box instead of the file chooser"
    alive "waiting for the file chooser"; sleep 0.1
  done
  [ -n "${CHOOSER_KEPT:-}" ] || { keep_shot "$WORK/s.png" viewer-file-chooser; CHOOSER_KEPT=1; }
  press "$ID" Escape
  for _ in $(seq 50); do
    shot
    if ! chooser_open; then
      sleep 0.3  # the timeline resumes: a frame or two before the next menu
      return 0
    fi
    sleep 0.1
  done
  fail "the file chooser stays after Escape"
}

# Every submenu, measured in one opening of the menu.
for j in $(seq 0 $((${#ITEMS[@]} - 1))); do
  [ "${ITEMS[$j]}" = "-" ] && continue
  hover "$j" "$WORK/sub-$j.png"
done
dismiss
[ "${SUB_H[$((${#EFFECTS[@]} + 1))]}" = $((6 + 9 * 23 + 2 * 9)) ] || fail "the System submenu is ${SUB_H[$((${#EFFECTS[@]} + 1))]} pixels high"
[ "${SUB_H[$((${#EFFECTS[@]} + 2))]}" = $((6 + 7 * 23)) ] || fail "the Timeline submenu is ${SUB_H[$((${#EFFECTS[@]} + 2))]} pixels high"

clicked=0
MODES=()
for j in "${!EFFECTS[@]}"; do
  name=${EFFECTS[$j]}
  use_sub "$j"
  if [ "$SUBH" = 0 ]; then
    note "$name: no modes, its row"
    click_row "$j"
    MODES[$j]=0
    continue
  fi
  case "$name" in
    Player) rows=$(((SUBH - 6 - 9) / 23)); modes=$((rows - 2)) ;;
    Wavelet) rows=$(((SUBH - 6) / 23)); modes=$((rows - 1)) ;;
    *) rows=$(((SUBH - 6) / 23)); modes=$rows ;;
  esac
  [ "$modes" -ge 1 ] || fail "$name: a submenu of $SUBH pixels"
  MODES[$j]=$modes
  note "$name: $modes modes (submenu at y $SUBTOP, $SUBH high)"
  # Mode 1 (the bottom mode row) first, the top one last: that one is then checked.
  for ((k = modes - 1; k >= 0; k--)); do click_item "$j" "$(item_y "$k" 0)"; done
  case "$name" in
    Player)
      click_item "$j" "$(item_y $((modes + 1)) 1)"  # the listed scene file: plays in mode 1
      click_item "$j" "$(item_y "$modes" 1)"        # "Load ASE file..."
      cancel_chooser ;;
    Wavelet)
      click_item "$j" "$(item_y "$modes" 0)"        # "Load video file..."
      cancel_chooser ;;
  esac
done
alive "after the effects' items"

note "every effect shows the mode clicked last checked"
open_menu "$X" "$Y" $((X - 10)) $((Y - 10))
for j in "${!EFFECTS[@]}"; do
  [ "${MODES[$j]}" = 0 ] && continue
  hover "$j" "$WORK/check.png"
  last=0; [ "${EFFECTS[$j]}" = Player ] && last=$((MODES[$j] - 1))
  checked "$WORK/check.png" "$SUBLEFT" "$(item_y "$last" 0)" || {
    keep_shot "$WORK/check.png" viewer-menu-unchecked; fail "${EFFECTS[$j]} (row $j): its last mode is not checked"; }
done
dismiss

# System, in the last column; its submenu opens to the left.
sys=$((${#EFFECTS[@]} + 1))
use_sub "$sys"
sys_item() { click_item "$sys" "$(item_y "$1" "$2")"; }
note "System: console, full screen and back"
sys_item 0 0
sys_item 1 0
for _ in $(seq 100); do [ "$(geometry "$ID")" != "${W}x$H" ] && break; sleep 0.1; done
[ "$(geometry "$ID")" != "${W}x$H" ] || fail "Toggle Fullscreen did not cover the screen"
press "$ID" alt+Return
for _ in $(seq 100); do [ "$(geometry "$ID")" = "${W}x$H" ] && break; sleep 0.1; done
[ "$(geometry "$ID")" = "${W}x$H" ] || fail "Alt+Enter did not bring the window back ($(geometry "$ID"))"
note "System: the aspect ratios, a screenshot"
sys_item 2 1; sys_item 3 1; sys_item 4 1
sys_item 5 1
for _ in $(seq 50); do [ -s "$WORK/run/zephview-01.jpg" ] && break; sleep 0.1; done
[ -s "$WORK/run/zephview-01.jpg" ] || fail "Save Screenshot saved nothing"
note "System: Render AVI..., cancelled"
sys_item 6 1
dlg=$(wait_window "Render AVI" 30) || fail "no Render AVI dialog"
press "$dlg" Escape
for _ in $(seq 50); do no_window "Render AVI" && break; sleep 0.1; done
no_window "Render AVI" || fail "the Render AVI dialog stays after Escape"
note "System: Cycle effect mode, OpenGL Capabilities"
sys_item 7 2
sys_item 8 2
box=$(wait_window "OpenGL capabilities" 30) || fail "no OpenGL capabilities box"
read -r bw bh < <(xwininfo -id "$box" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
timeout 20 import -window root "$WORK/caps.png"
keep_shot "$WORK/caps.png" viewer-opengl-capabilities
read -r sw sh < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
[ "$bw" -le "$sw" ] && [ "$bh" -le "$sh" ] || fail "the capabilities box (${bw}x$bh) does not fit the screen (${sw}x$sh)"
press "$box" Return
for _ in $(seq 50); do no_window "OpenGL capabilities" && break; sleep 0.1; done
no_window "OpenGL capabilities" || fail "the capabilities box stays after Return"

note "Timeline: every item"
tl=$((sys + 1))
use_sub "$tl"
for k in 0 1 2 3 4 5 6; do click_item "$tl" "$(item_y "$k" 0)"; done

sleep 0.5
alive "after $clicked items"
no_window "Error message" || fail "an error box appeared"
no_window zephview-dev || fail "a command failed: $(cat "$WORK/run.err")"
note "$clicked items clicked"
press "$ID" Escape
wait_exit "$VIEWER" 20
[ "$RC" = 0 ] || fail "exit code $RC"
# (Message boxes are also written to standard error: the OpenGL report is there, and nothing else.)
! grep -E '^(zephview-dev|Error message|Error): ' "$WORK/run.err" || fail "the viewer reported an error"
echo "menu at 640x480 scenario passed"

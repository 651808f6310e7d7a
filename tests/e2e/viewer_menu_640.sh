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
menu_layout 620 460
keep_shot "$WORK/menu.png" viewer-menu-640x480
[ "$NCOLS" -ge 2 ] || fail "expected the menu in columns at ${W}x$H"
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

# Helpers of the developer viewer's scenarios (after common.bash): the viewer started on the
# default production in $WORK/run, its window's pixels, its right-button menu and its output.

# start_viewer ARGS...: runs zephview-dev in $WORK/run; sets VIEWER (pid) and ID (window).
start_viewer() {
  (cd "$WORK/run" && exec "$BIN/zephview-dev" "$@") >"$WORK/run.out" 2>"$WORK/run.err" &
  VIEWER=$!; PIDS+=("$VIEWER")
  ID=$(window_or_fail zephview "$VIEWER" "$WORK/run.err")
}

alive() { kill -0 "$VIEWER" 2>/dev/null || { cat "$WORK/run.err" >&2; fail "the viewer ended: $*"; }; }

# shot [FILE]: the viewer window's pixels (default $WORK/s.png)
shot() { screenshot "$ID" "${1:-$WORK/s.png}"; }

# keep_shot FILE NAME: a screenshot kept in the tests' output folder (ZEPH_TEST_SHOTS, else
# e2e-shots/ beside bin/) for a person to look at.
keep_shot() {
  local dir=${ZEPH_TEST_SHOTS:-$BIN/../e2e-shots}
  mkdir -p "$dir" && cp "$1" "$dir/$2.png" && note "screenshot $dir/$2.png"
}

# wait_out TEXT SECONDS: TEXT appears in the viewer's standard output
wait_out() {
  local end=$((SECONDS + $2))
  while [ "$SECONDS" -le "$end" ]; do grep -qF -- "$1" "$WORK/run.out" && return 0; alive "waiting for '$1'"; sleep 0.1; done
  return 1
}
count_out() { grep -cF -- "$1" "$WORK/run.out" || true; }

# count_pixels FILE GEOMETRY FX: pixels of the crop WxH+X+Y for which the fx expression holds
count_pixels() { convert "$1" -crop "$2" +repage -fx "$3 ? 1 : 0" -format '%[fx:int(mean*w*h+0.5)]' info:; }

# wait_pixels GEOMETRY FX MIN SECONDS: screenshots until at least MIN pixels pass FX (the
# last count in PIXELS)
PIXELS=0
wait_pixels() {
  local end=$((SECONDS + $4))
  while [ "$SECONDS" -le "$end" ]; do
    shot; PIXELS=$(count_pixels "$WORK/s.png" "$1" "$2")
    [ "$PIXELS" -ge "$3" ] && return 0
    alive "waiting for the picture"; sleep 0.2
  done
  return 1
}

# ---- the menu ----
# Its rows are 23 pixels high, separators 9, inside a 3-pixel border; its background
# 250,250,251 and its border 130,134,142. A panel taller than the window opens in columns.
MENU_BG="250,250,251"
MENU_X=0; MENU_Y=0  # where the menu was opened (window pixels)

menu_shown() { [ "$(pixel "$1" "$2" "$3")" = "$MENU_BG" ]; }

# open_menu X Y PROBE_X PROBE_Y: right click at (X, Y) until the menu shows at the probe
# (loading may still run, and then no menu opens)
open_menu() {
  MENU_X=$1; MENU_Y=$2
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    focus "$ID"
    xdotool mousemove --window "$ID" "$1" "$2" click 3
    for _ in 1 2 3 4 5 6 7 8; do
      sleep 0.15; shot "$WORK/menu.png"
      menu_shown "$WORK/menu.png" "$3" "$4" && return 0
    done
    alive "opening the menu"
  done
  fail "no menu after a right click at $1,$2"
}

# borders FILE x|y AT: positions of border pixels along column x=AT or row y=AT
borders() {
  if [ "$2" = x ]; then
    convert "$1" -crop "1x10000+$3+0" +repage txt:- | grep -i '#82868E' | sed 's/^0,\([0-9]*\):.*/\1/'
  else
    convert "$1" -crop "10000x1+0+$3" +repage txt:- | grep -i '#82868E' | sed 's/^\([0-9]*\),.*/\1/'
  fi
}

# dark_pixels FILE GEOMETRY: near-black pixels (the menu's text and check marks)
dark_pixels() { count_pixels "$1" "$2" 'r<0.3 && g<0.3 && b<0.35'; }

# The effects of the default production in menu order, from the sequence (the first block of
# each effect name and parameter)
production_effects() {
  "$BIN/zephkit" edl dump --pack "$WORK/run/ZUL-Silo.zul" --entry 'C:\Trabalho\democode\zephkit\demos\qor.txt' 2>&1 |
    sed -n 's/^ *[0-9]*: New: \([A-Za-z_]*\),.*/\1/p'
}

# menu_layout X Y: opens the menu at (X, Y) of a W x H window (it goes up and left of a click
# at the bottom right) and works out where its rows are: the panel's borders L R T B, the
# columns (NCOLS of CW pixels) and each main row's column and top (COL, TOP) for the items
# ITEMS (EFFECTS, a separator, System and Timeline), laid out as the viewer lays them out:
# down a column until the next row would pass the bottom.
menu_layout() {
  X=$1; Y=$2
  open_menu "$X" "$Y" $((X - 10)) $((Y - 10))
  L=$(borders "$WORK/menu.png" y $((Y - 20)) | head -1); R=$(borders "$WORK/menu.png" y $((Y - 20)) | tail -1)
  T=$(borders "$WORK/menu.png" x $((L + 10)) | head -1); B=$(borders "$WORK/menu.png" x $((L + 10)) | tail -1)
  [ -n "$L" ] && [ -n "$T" ] || fail "no menu border found"
  [ "$L" -ge 0 ] && [ "$R" -lt "$W" ] && [ "$T" -ge 0 ] && [ "$B" -lt "$H" ] || fail "the menu ($L-$R x $T-$B) leaves the window"
  note "main menu at x $L-$R, y $T-$B"
  ITEMS=("${EFFECTS[@]}" "-" System Timeline)
  COL=(); TOP=()
  local col=0 y=0 h it
  for it in "${ITEMS[@]}"; do
    h=23; [ "$it" = "-" ] && h=9
    if [ "$y" -gt 0 ] && [ $((y + h)) -gt $((H - 6)) ]; then col=$((col + 1)); y=0; fi
    COL+=("$col"); TOP+=("$y"); y=$((y + h))
  done
  NCOLS=$((col + 1))
  CW=$(((R - L + 1 - 6) / NCOLS))
}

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
  clicked=$((${clicked:-0} + 1))
}
# click_row J: the main row itself (an effect without modes)
click_row() {
  row_at "$1"
  xdotool mousemove --window "$ID" "$X" "$Y" click 3 sleep 0.05 mousemove --window "$ID" "$ROWX" "$ROWY" \
    sleep 0.03 click 1
  clicked=$((${clicked:-0} + 1))
}

# checked FILE X Y: a check mark (dark strokes) left of the text of the row whose middle is Y
checked() { [ "$(dark_pixels "$1" "16x16+$(($2 + 8))+$(($3 - 8))")" -ge 8 ]; }


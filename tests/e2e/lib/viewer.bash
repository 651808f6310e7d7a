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
# light_pixels FILE GEOMETRY: white pixels (text and check marks of the highlighted row)
light_pixels() { count_pixels "$1" "$2" 'r>0.9 && g>0.9 && b>0.9'; }

# The effects of the default production in menu order, from the sequence (the first block of
# each effect name and parameter)
production_effects() {
  "$BIN/zephkit" edl dump --pack "$WORK/run/ZUL-Silo.zul" --entry 'C:\Trabalho\democode\zephkit\demos\qor.txt' 2>&1 |
    sed -n 's/^ *[0-9]*: New: \([A-Za-z_]*\),.*/\1/p'
}

# The developer viewer keeps what the demo maker set up. On a live-edited sequence of particles,
# clouds and the title: edits with a mode the effect lacks or a level above 1 are refused while
# paused, the running sequence kept and the error kept on screen until a good edit; Space
# changes the particles' mode for good; a mode chosen in the menu is still the effect's two
# seconds later; the clouds chosen in the menu show alone (no title over them). With the
# console on, a render leaves the time and the pause as they were, and after the OpenGL report
# and the Render AVI dialog of the menu the timeline is paused. On a 1366x768 screen an
# 800x600 window and the render's progress stay on screen, and a cancelled render keeps its
# frames in a file ffprobe reads.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/viewer.bash"

mkdir -p "$WORK/run"
make_pack "$WORK/run"
seq="$WORK/run/edit.txt"
header='"Index";"Track";"Start";"Length";"Rate";"Locked";"Normalized";"Stretch";"Loop";"Ruler";"Kind";"FileName";"Stream";"StreamStart";"StreamLength";"FadeIn";"FadeOut";"Level"'
audio='9;0;0;100000;1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;"C:\Trabalho\demodata\music\QOR\Silo.ogg";1;0;100000;0;0;1,0'
block() {  # block INDEX TRACK DESCRIPTION [LEVEL]
  echo "$1;$2;0;90000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"C:\\fx\\$3\";1;0;90000;0;0;${4:-1,0}"
}
good=("$(block 1 1 'FX Particles  1' 0,8)" "$(block 2 2 'FX Clouds  0')" "$(block 3 3 'FX Story  1')")
edit() { printf '%s\n' "$header" "$audio" "$@" >"$seq.new"; mv "$seq.new" "$seq"; }
edit "${good[@]}"
EFFECTS=(Particles Clouds Story)

start_viewer --sequence-file edit.txt --mode 1 --window
W=800; H=600
# The 2.35:1 scope is 800x340 at y=130. Bright gold: the title's letters.
title='r>0.8 && g>0.6 && b<0.6'
wait_pixels "800x340+0+130" "$title" 200 40 || fail "the title never showed ($PIXELS gold pixels)"

note "bad edits refused while paused, the error kept on screen"
press "$ID" c
amber='r>0.9 && g>0.6 && g<0.85 && b<0.35'  # the lasting line, above the status message
lasting() { count_pixels "$1" "500x26+300+$((130 + 340 - 64))" "$amber"; }
sleep 1.5; shot; base=$(lasting "$WORK/s.png")  # the paused picture has some of that colour
edit "$(block 1 1 'FX Grid  9')" "${good[1]}" "${good[2]}"
wait_out "LoadEDL: Block 1 asks for mode 9 of Grid, which has 8 modes." 30 ||
  fail "mode 9 of the grid was not refused: $(tail -3 "$WORK/run.out")"
edit "$(block 1 1 'FX Particles  1' 2,0)" "${good[1]}" "${good[2]}"
wait_out "LoadEDL: Block 1 has level 2; a level goes from 0 to 1." 30 ||
  fail "the level above 1 was not refused: $(tail -3 "$WORK/run.out")"
[ "$(count_out "Sequence reloaded")" = 0 ] || fail "a bad edit was taken"
sleep 1.5  # past the one-second status message: the lasting line stays
shot; [ "$(lasting "$WORK/s.png")" -gt $((base + 30)) ] || { keep_shot "$WORK/s.png" viewer-no-lasting-error; fail "the refused edit's error is not on screen"; }
keep_shot "$WORK/s.png" viewer-refused-edit
alive "after the refused edits"
no_window "Error message" || fail "a bad edit raised an error box"
edit "${good[@]}"
wait_out "Sequence reloaded" 20 || fail "the good edit was not taken"
sleep 0.5; shot
[ "$(lasting "$WORK/s.png")" -le $((base + 5)) ] || { keep_shot "$WORK/s.png" viewer-error-stays; fail "the error stays after a good edit"; }
press "$ID" c

note "Space: the particles (the first effect on screen with modes) go to mode 2, for good"
press "$ID" space
sleep 2
menu_layout $((W - 20)) $((H - 20))
hover 0 "$WORK/sub.png"
checked "$WORK/sub.png" "$SUBLEFT" "$(item_y 5 0)" || { keep_shot "$WORK/sub.png" viewer-space-lost; fail "Particles is not in mode 2 two seconds after Space"; }
dismiss

note "mode 7 of the particles from the menu, still on two seconds later"
click_item 0 "$(item_y 0 0)"
sleep 2
open_menu "$X" "$Y" $((X - 10)) $((Y - 10))
hover 0 "$WORK/sub.png"
checked "$WORK/sub.png" "$SUBLEFT" "$(item_y 0 0)" || { keep_shot "$WORK/sub.png" viewer-mode-lost; fail "Particles is not in mode 7 two seconds after choosing it"; }
dismiss

note "the clouds alone: no title over them"
click_row 1
sleep 1.5
shot
gold=$(count_pixels "$WORK/s.png" "800x340+0+130" "$title")
[ "$gold" -lt 20 ] || { keep_shot "$WORK/s.png" viewer-clouds-not-alone; fail "the clouds are not alone ($gold gold pixels)"; }
keep_shot "$WORK/s.png" viewer-clouds-alone
alive "after the clouds"

note "a render leaves the time and the pause as they were"
press "$ID" grave
clock() {  # clock FILE OUT: the console's first line (bright green) as a mask
  convert "$1" -crop 230x22+555+145 +repage -fx 'g>0.9 && r<0.2 && b<0.2 ? 1 : 0' "$2"
}
same_clock() {
  local diff
  diff=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${diff%% *}" = 0 ] && [ "$(convert "$1" -format '%[fx:int(mean*w*h)]' info:)" -gt 20 ]
}
press "$ID" c
sleep 0.5; shot; clock "$WORK/s.png" "$WORK/clock-a.png"
keep_shot "$WORK/s.png" viewer-console
press "$ID" F5
dlg=$(wait_window "Render AVI" 30) || fail "no Render AVI dialog"
press "$dlg" Down alt+2 Return
progress=$(wait_window "Rendering AVI" 30) || fail "no progress dialog"
sleep 0.5
press "$progress" Escape  # the clouds' 25 s need not be waited for
wait_out "AVI cancelled: " 30 || fail "no render reported"
sleep 0.5; shot; clock "$WORK/s.png" "$WORK/clock-b.png"
same_clock "$WORK/clock-a.png" "$WORK/clock-b.png" || fail "the time or the pause changed with the render"

# moving: the clock line changes within a few seconds
moving() {
  local f
  shot; clock "$WORK/s.png" "$WORK/m0.png"
  for f in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.3; shot; clock "$WORK/s.png" "$WORK/m1.png"
    same_clock "$WORK/m0.png" "$WORK/m1.png" || return 0
  done
  return 1
}
standing() {
  shot; clock "$WORK/s.png" "$WORK/m0.png"; sleep 1.2; shot; clock "$WORK/s.png" "$WORK/m1.png"
  same_clock "$WORK/m0.png" "$WORK/m1.png"
}
sys=$((${#EFFECTS[@]} + 1))
note "after the OpenGL report of the menu the timeline is paused"
press "$ID" c
moving || fail "the timeline does not play after C"
open_menu "$X" "$Y" $((X - 10)) $((Y - 10)); hover "$sys" "$WORK/sub.png"; dismiss
click_item "$sys" "$(item_y 8 2)"
box=$(wait_window "OpenGL capabilities" 30) || fail "no OpenGL capabilities box"
press "$box" Return
for _ in $(seq 50); do no_window "OpenGL capabilities" && break; sleep 0.1; done
sleep 0.5
standing || fail "the timeline plays on after the OpenGL report"
note "after the menu's Render AVI dialog the timeline is paused"
press "$ID" c
moving || fail "the timeline does not play after C"
click_item "$sys" "$(item_y 6 1)"
dlg=$(wait_window "Render AVI" 30) || fail "no Render AVI dialog from the menu"
press "$dlg" Escape
for _ in $(seq 50); do no_window "Render AVI" && break; sleep 0.1; done
sleep 0.5
standing || fail "the timeline plays on after the Render AVI dialog"
no_window "Error message" || fail "an error box appeared"
press "$ID" Escape
wait_exit "$VIEWER" 20
[ "$RC" = 0 ] || fail "exit code $RC"

note "a 1366x768 screen: the 800x600 window, the loading panel, a cancelled render"
own_display 1366x768x24
start_viewer --mode 1 --window --loading ""
# The loading panel (grey 212,209,199) in the middle while the effects load.
for _ in $(seq 100); do
  shot; [ "$(pixel "$WORK/s.png" 400 300)" = "212,209,199" ] && { keep_shot "$WORK/s.png" viewer-loading-panel; break; }
  sleep 0.05
done
read -r wy < <(xwininfo -id "$ID" | awk '/Absolute upper-left Y:/{print $4}')
[ $((wy + H)) -le 768 ] || fail "the window reaches y $((wy + H)) of a 768-pixel screen"
mapfile -t EFFECTS < <(production_effects)
menu_layout $((W - 20)) $((H - 20))
dismiss
click_row 1  # the clouds alone: 25 s, 600 frames
sleep 1
press "$ID" F5
dlg=$(wait_window "Render AVI" 30) || fail "no Render AVI dialog"
press "$dlg" Down Return
progress=$(wait_window "Rendering AVI" 30) || fail "no progress dialog"
read -r px py pw ph < <(xwininfo -id "$progress" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
[ $((py + ph)) -le 768 ] && [ $((px + pw)) -le 1366 ] || fail "the progress dialog (${pw}x$ph+$px+$py) leaves the screen"
sleep 1
press "$progress" Escape
wait_out "AVI cancelled: " 30 || fail "the cancel was not reported: $(tail -3 "$WORK/run.out")"
line=$(grep -F "AVI cancelled: " "$WORK/run.out" | tail -1)
[ "$(count_out "AVI cancelled: ")" = 1 ] || fail "more than one render reported in a new viewer"
frames=$(echo "$line" | sed -n 's/^AVI cancelled: \([0-9]*\) frames of .* in \(.*\)$/\1/p')
file=$(echo "$line" | sed -n 's/^AVI cancelled: [0-9]* frames of .* in \(.*\)$/\1/p')
[ -s "$file" ] || fail "no file at $file"
read_back=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
  -of default=nw=1:nk=1 "$file" | head -1)
[ "$read_back" = "$frames" ] || fail "ffprobe reads $read_back frames of the $frames written"
[ "$frames" -gt 0 ] && [ "$frames" -lt 600 ] || fail "$frames frames: the render was not cancelled half-way"
note "cancelled after $frames frames, all in $file"
alive "after the cancelled render"
press "$ID" Escape
wait_exit "$VIEWER" 20
[ "$RC" = 0 ] || fail "exit code $RC"
! grep -E '^(zephview-dev|Error message|Error): ' "$WORK/run.err" || fail "the viewer reported an error"
echo "viewer state scenario passed"

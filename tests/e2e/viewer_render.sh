# Rendering videos from the developer viewer, as a demo maker does: a one-second scene file of
# fxplayer/ chosen in the menu loads from disk and is drawn alone; then F5 renders it with every
# encoder the Render AVI dialog offers, at 25 % size, and each file holds the second's 24
# frames (ffprobe counts them). The viewer goes on through all of them.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/viewer.bash"

mkdir -p "$WORK/run/fxplayer"
make_pack "$WORK/run"
# The scene of the tests, one second long (25 frames at 25 a second).
sed 's/\*SCENE_LASTFRAME 100/*SCENE_LASTFRAME 25/' "$ZEPH_TEST_FIXTURES/fxplayer/cube3cams.ase" \
  >"$WORK/run/fxplayer/second.ase"
mapfile -t EFFECTS < <(production_effects)
[ "${#EFFECTS[@]}" -ge 10 ] || fail "could not read the production's effects (${#EFFECTS[@]})"
player=-1
for j in "${!EFFECTS[@]}"; do [ "${EFFECTS[$j]}" = Player ] && { player=$j; break; }; done
[ "$player" -ge 0 ] || fail "the production has no Player effect"

start_viewer --mode 0 --window
W=640; H=480

note "the scene file listed under the first Player, chosen with the mouse"
menu_layout 620 460
hover "$player" "$WORK/sub.png"
dismiss
rows=$(((SUBH - 6 - 9) / 23))  # its modes, "Load ASE file..." and the one file
click_item "$player" "$(item_y $((rows - 1)) 1)"
# The cube is red, on black: the scene from disk is drawn (the production has no such red).
red='r>0.45 && g<0.15 && b<0.15'
wait_pixels "${W}x$H+0+0" "$red" 2000 20 || { keep_shot "$WORK/s.png" viewer-scene-missing; fail "the scene is not drawn ($PIXELS red pixels)"; }
keep_shot "$WORK/s.png" viewer-scene-from-disk
! grep -q 'LoadASE' "$WORK/run.err" || fail "the scene did not load: $(cat "$WORK/run.err")"

note "every offered encoder writes the second"
file="$WORK/run/FX Player second 1.avi"
seen=""
for idx in $(seq 0 80); do
  before=$(count_out "AVI: ")
  # (Straight keys: the scenario's own waits are for what the viewer shows.)
  timeout 5 xdotool windowfocus --sync "$ID" || true
  timeout 5 xdotool key F5 || fail "xdotool did not finish"
  dlg=$(wait_window "Render AVI" 30) || fail "no Render AVI dialog for encoder $idx"
  # The list has the focus: Down selects its first encoder, each further Down the next.
  keys=(Down); for _ in $(seq "$idx"); do keys+=(Down); done
  timeout 5 xdotool windowfocus --sync "$dlg" || true
  timeout 20 xdotool key --delay 15 "${keys[@]}" alt+2 Return || fail "xdotool did not finish"
  end=$((SECONDS + 30))
  while [ "$(count_out "AVI: ")" = "$before" ]; do
    [ "$SECONDS" -le "$end" ] || fail "encoder $idx: no render reported ($(tail -c 300 "$WORK/run.err"))"
    no_window zephview-dev || fail "encoder $idx: an error box: $(grep zephview-dev "$WORK/run.err" | tail -1)"
    alive "rendering with encoder $idx"; sleep 0.1
  done
  line=$(grep -F "AVI: " "$WORK/run.out" | tail -1)
  encoder=$(echo "$line" | sed -n 's/^AVI: [0-9]* frames of \(.*\) in .*/\1/p')
  [ -n "$encoder" ] || fail "unexpected report: $line"
  # Down stops at the last encoder: the same one twice ends the list.
  case " $seen " in *" $encoder "*) break ;; esac
  seen="$seen $encoder"
  echo "$line" | grep -qF "AVI: 24 frames of $encoder in $file" || fail "$encoder: $line"
  mv "$file" "$WORK/$encoder.avi"  # read back below, all at once
  for _ in $(seq 50); do no_window "Rendering AVI" && break; sleep 0.1; done
done
# ffprobe counts the frames of each file, a few at a time.
probe() {
  echo "$(basename "$1" .avi) $(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$1" | head -1)"
}
export -f probe
for f in $seen; do echo "$WORK/$f.avi"; done | xargs -P 4 -I{} bash -c 'probe "{}"' >"$WORK/probed.txt"
while read -r encoder frames; do
  [ "$frames" = 24 ] || fail "$encoder: ffprobe reads '$frames' frames, not 24"
done <"$WORK/probed.txt"
[ "$(wc -l <"$WORK/probed.txt")" = "$(echo "$seen" | wc -w)" ] || fail "not every file was read back"
n=$(echo "$seen" | wc -w)
note "$n encoders wrote the second:$seen"
[ "$n" -ge 5 ] || fail "only $n encoders offered"
case " $seen " in *" amv "*) fail "AMV is offered, and cannot write this size" ;; esac
[ "$(geometry "$ID")" = "${W}x$H" ] || fail "the window is $(geometry "$ID") after the renders"

alive "after the renders"
no_window "Error message" || fail "an error box appeared"
press "$ID" Escape
wait_exit "$VIEWER" 20
[ "$RC" = 0 ] || fail "exit code $RC"
! grep -E '^(zephview-dev|Error message|Error): ' "$WORK/run.err" || fail "the viewer reported an error"
echo "render scenario passed"

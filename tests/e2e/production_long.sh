# The default production as a person plays it: the launcher's "Window" and Enter, then the
# whole production without a key pressed. The player must end by itself, with exit code 0 and
# nothing reported, once the timeline is over (the music's length less 4 s). On the way, the
# window is looked at 20 times spread over the whole production: the picture is never black
# nor one flat colour. Also checks that the pack's sequence reads as the committed list of
# blocks.
source "$(dirname "$0")/lib/common.bash"
EXPECTED_DUMP="$(dirname "$0")/../content/qor-edl-dump.expected"
SEQUENCE='C:\Trabalho\democode\zephkit\demos\qor.txt'

note "the pack's sequence reads as the expected blocks"
"$BIN/zephkit" edl dump --pack "$BIN/ZUL-Silo.zul" --entry "$SEQUENCE" >"$WORK/dump.txt" 2>"$WORK/dump.err" \
  || { cat "$WORK/dump.err"; fail "edl dump failed"; }
diff -u "$EXPECTED_DUMP" "$WORK/dump.txt" || fail "the sequence's blocks differ from $EXPECTED_DUMP"
length_ms=$(sed -n 's/^length\t//p' "$WORK/dump.txt")
[ "$length_ms" -ge 180000 ] || fail "the production is only $length_ms ms long"

note "the whole production plays and ends by itself after ${length_ms} ms"
mkdir -p "$WORK/play"
make_pack "$WORK/play"
(cd "$WORK/play" && exec "$BIN/zephview") >"$WORK/play.out" 2>"$WORK/play.err" &
pid=$!; PIDS+=("$pid")
id=$(wait_window Nimbral) || fail "the launcher did not appear"
press "$id" alt+w Return
main=$(wait_window zephview 30) || { cat "$WORK/play.err"; fail "no main window"; }
started=$(date +%s%N)
# Loading takes a few seconds after the window appears; the first look comes after the intro's
# fade from black, the last before the outro's fade to black.
for ((k = 0; k < 20; k++)); do
  at_ms=$(( 8000 + k * (length_ms - 16000) / 19 ))
  while [ $(( ($(date +%s%N) - started) / 1000000 )) -lt "$at_ms" ]; do sleep 0.2; done
  shot="$WORK/look$k.png"
  screenshot "$main" "$shot"
  # The scope: the middle band of the window, between the letterbox bars.
  read -r mean spread < <(convert "$shot" -gravity center -crop 100%x40%+0+0 +repage -colorspace Gray \
    -format '%[fx:mean] %[fx:standard_deviation]\n' info:)
  note "look $k at ${at_ms} ms: mean $mean, spread $spread"
  awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }' || fail "the picture is black at ${at_ms} ms ($shot)"
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || fail "the picture is one flat colour at ${at_ms} ms ($shot)"
done
limit=$(( length_ms / 1000 + 60 ))
wait_exit "$pid" "$limit"; rc=$RC
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
note "ended after ${elapsed_ms} ms from the window's appearance, exit code $rc"
[ "$rc" = 0 ] || fail "the run ended with $rc"
[ ! -s "$WORK/play.err" ] || { cat "$WORK/play.err"; fail "the run reported an error"; }
# Loading happens after the window appears, so the run may take a little longer than the
# timeline, never shorter.
[ "$elapsed_ms" -ge $(( length_ms - 1000 )) ] || fail "ended after ${elapsed_ms} ms, before the timeline's end"
[ "$elapsed_ms" -le $(( length_ms + 30000 )) ] || fail "ended after ${elapsed_ms} ms, long after the timeline's end"
no_window zephview || fail "the main window is still there"
echo "production scenario passed"

# The default production as a person plays it: the launcher's "Window" and Enter, then the
# whole production without a key pressed. The player must end by itself, with exit code 0 and
# nothing reported, once the timeline is over (the music's length less 4 s). On the way, the
# window is looked at 20 times spread over the whole production: the picture is never black
# nor one flat colour. Also checks that the pack's sequence reads as the committed list of
# blocks.
source "$(dirname "$0")/lib/common.bash"
# A display of its own, at the test display's size: nothing another scenario left behind
# meets the player.
own_display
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
id=$(window_or_fail Nimbral "$pid" "$WORK/play.err")
press "$id" alt+w Return
main=$(window_or_fail zephview "$pid" "$WORK/play.err")
started=$(date +%s%N)
note "the main window is up; playing"
# The window is looked at about twice a second until the player ends. The production's clock
# starts when loading is over and the player closes itself when it reaches the length, so
# playback began `length` before the end: the looks at 20 times spread over it are picked out
# afterwards, the first after the intro's fade from black, the last before the outro's fade.
mkdir -p "$WORK/looks"
limit_ms=$(( length_ms + 120000 ))
while kill -0 "$pid" 2>/dev/null; do
  now_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  [ "$now_ms" -le "$limit_ms" ] || break
  timeout 4 import -window "$main" -resize 320x240 "$WORK/looks/$now_ms.png" 2>/dev/null || rm -f "$WORK/looks/$now_ms.png"
  took_ms=$(( ($(date +%s%N) - started) / 1000000 - now_ms ))
  # A look that takes seconds means the machine (or the X server) stalled: the log says so.
  [ "$took_ms" -le 2000 ] || note "a look at ${now_ms} ms took ${took_ms} ms"
  sleep 0.3
done
wait_exit "$pid" 10; rc=$RC
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
playing_ms=$(( elapsed_ms - length_ms ))
note "playback began ${playing_ms} ms after the window appeared"
note "$(ls "$WORK/looks" | wc -l) looks taken"
# lit PNG -> "brightest spread" of the scope, the middle band of the window between the
# letterbox bars: its brightest pixel and the spread of its grey levels. (A night scene of
# stars is dark on average, a mean of 0.005, yet far from black: black is no pixel lit.)
lit() {
  convert "$1" -gravity center -crop 100%x40%+0+0 +repage -colorspace Gray \
    -format '%[fx:maxima] %[fx:standard_deviation]\n' info:
}
# A busy machine can hold the screen grabs up for seconds, leaving a time with no look near it:
# that says nothing of the player, so a few such times are passed over (and named); more mean
# the scenario saw too little of the production to judge it.
missing=0
for ((k = 0; k < 20; k++)); do
  at_ms=$(( 8000 + k * (length_ms - 16000) / 19 ))
  want=$(( playing_ms + at_ms ))
  # The looks within 1.5 s of the time; the liveliest of them counts. (A cut may show a dark
  # frame or two and a fade passes through black: what must not happen is seconds of it.)
  shots=$(ls "$WORK/looks" | sed 's/\.png$//' | awk -v w="$want" '{ d = $1 - w; if (d < 0) d = -d; if (d <= 1500) print $1 }')
  if [ -z "$shots" ]; then
    echo "looks taken around it (ms after the window appeared):" >&2
    ls "$WORK/looks" | sed 's/\.png$//' | sort -n | awk -v w="$want" '$1 > w - 10000 && $1 < w + 10000' | tr '\n' ' ' >&2
    echo >&2
    missing=$(( missing + 1 ))
    [ "$missing" -le 3 ] || fail "no look at the window within 1.5 s of ${at_ms} ms of the production, the ${missing}th time without one"
    note "look $k at ${at_ms} ms: none taken within 1.5 s of it, passed over"
    continue
  fi
  best="" bright=0 spread=0
  for shot in $shots; do
    read -r m s < <(lit "$WORK/looks/$shot.png")
    if [ -z "$best" ] || awk -v a="$s" -v b="$spread" 'BEGIN { exit !(a > b) }'; then best=$shot bright=$m spread=$s; fi
  done
  note "look $k at ${at_ms} ms: brightest $bright, spread $spread ($(echo $shots | wc -w) looks near it)"
  awk -v m="$bright" 'BEGIN { exit !(m > 0.1) }' || fail "the picture is black around ${at_ms} ms ($best.png)"
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || fail "the picture is one flat colour around ${at_ms} ms ($best.png)"
done
note "ended after ${elapsed_ms} ms from the window's appearance, exit code $rc"
[ "$rc" = 0 ] || fail "the run ended with $rc"
[ ! -s "$WORK/play.err" ] || { cat "$WORK/play.err"; fail "the run reported an error"; }
# Loading happens after the window appears, so the run may take a little longer than the
# timeline, never shorter.
[ "$elapsed_ms" -ge $(( length_ms - 1000 )) ] || fail "ended after ${elapsed_ms} ms, before the timeline's end"
# (Loading 130 film frames and nine scenes takes a while on a busy machine.)
[ "$elapsed_ms" -le $(( length_ms + 60000 )) ] || fail "ended after ${elapsed_ms} ms, long after the timeline's end"
no_window zephview || fail "the main window is still there"
echo "production scenario passed"

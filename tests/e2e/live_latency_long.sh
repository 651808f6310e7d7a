# Live authoring, the whole default production: every picture and scene file it is played from
# (zephview-dev --content) saved once more while it plays, each as editors save (a new file
# renamed over the old one). For each the time from the save to the first frame drawn after
# the reload is printed, with what reloaded; at the end the longest for pictures and scenes.
# Every file must reload without a failure; the times are figures to read, not limits (they
# depend on the machine).
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/viewer.bash"
trap 'for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done; cleanup' EXIT

mkdir -p "$WORK/run"
"$BIN/zephkit" pack extract "$BIN/ZUL-Silo.zul" --all -o "$WORK/run/content" || fail "pack extract --all failed"
start_viewer --content content/manifest.txt --mode 1 --window

note "the production plays"
end=$((SECONDS + 120))
while :; do
  press "$ID" grave; sleep 0.5; shot
  [ "$(count_pixels "$WORK/s.png" 110x90+670+145 'g>0.6 && r<0.3 && b<0.3')" -gt 50 ] && break
  press "$ID" grave
  [ "$SECONDS" -le "$end" ] || fail "the console never showed"
done

# The manifest's files, each once (a file may serve two entries), pictures and scenes only.
mapfile -t files < <(awk -F '\t' '/^#/ || NF < 2 { next } { print $2 }' "$WORK/run/content/manifest.txt" |
  grep -iE '\.(jpg|jpeg|png|tga|bmp|gif|pcx|dds|ase)$' | grep -v 'Loading/' | awk '!seen[$0]++')
[ "${#files[@]}" -gt 100 ] || fail "only ${#files[@]} pictures and scenes in the manifest"
note "${#files[@]} pictures and scenes"

: >"$WORK/times.txt"
for f in "${files[@]}"; do
  path=$WORK/run/content/$f
  cp "$path" "$path.new"
  n=$(count_out 'On screen at')
  r=$(count_out 'Reloaded ')
  changed=$(date +%s%3N)
  mv "$path.new" "$path"
  t=""
  for _ in $(seq 600); do
    if [ "$(count_out 'On screen at')" -gt "$n" ]; then
      t=$(grep -F 'On screen at' "$WORK/run.out" | sed -n "$((n + 1))p" | sed 's/.*On screen at \([0-9]*\).*/\1/')
      break
    fi
    alive "waiting for $f"; sleep 0.02
  done
  [ -n "$t" ] || fail "$f was not reloaded: $(tail -3 "$WORK/run.out")"
  line=$(grep -F 'Reloaded ' "$WORK/run.out" | sed -n "$((r + 1))p")
  [ -n "$line" ] || fail "$f: no reload reported: $(tail -3 "$WORK/run.out")"
  case "$line" in *"Reloaded $f"*) ;; *) fail "$f: $line" ;; esac
  kind=picture; case "$f" in *.ase) kind=scene ;; esac
  printf '%s\t%s\t%s\t%s\n' "$kind" "$((t - changed))" "$f" "${line#*: }" >>"$WORK/times.txt"
done

note "from the save to the first frame drawn after it, ms"
sort -t$'\t' -k1,1 -k2,2n "$WORK/times.txt" | awk -F '\t' '{ printf "  %-7s %5d  %s (%s)\n", $1, $2, $3, $4 }'
for kind in picture scene; do
  awk -F '\t' -v k="$kind" '$1 == k { n++; s += $2; if ($2 > m) m = $2 } END {
    printf "--- %ss: %d, longest %d ms, mean %d ms\n", k, n, m, n ? s / n : 0 }' "$WORK/times.txt"
done
! grep -qE 'cannot|Cannot|failed' "$WORK/run.out" || { grep -E 'cannot|Cannot|failed' "$WORK/run.out"; fail "a reload failed"; }

press "$ID" Escape
wait_exit "$VIEWER" 30
[ "$RC" = 0 ] || fail "exit code $RC"
[ ! -s "$WORK/run.err" ] || { cat "$WORK/run.err"; fail "the viewer reported an error"; }
echo "live latency scenario passed"

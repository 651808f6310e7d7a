# zephkit capture spread the way a job scheduler spreads it: GNU parallel runs the three
# segments (local jobs here; -S host1,host2 spreads them over ssh), --join puts the parts
# together, and the result holds every frame once, the sound of the whole range, and the very
# pictures of a capture by one process (--exact).
source "$(dirname "$0")/lib/common.bash"
command -v parallel >/dev/null || fail "GNU parallel is not installed (scripts/setup.sh --test)"

note "three segments through parallel, then the join"
cd "$WORK"
args=(--pack "$BIN/ZUL-Silo.zul" --size 96x72 --fps 25 --from 60000 --to 62000 --codec ffv1 --exact -q)
parallel --will-cite --halt now,fail=1 "$BIN/zephkit" capture "${args[@]}" --segment {}/3 -o part{}.mkv ::: 1 2 3 \
  2>"$WORK/parallel.err" || { tail -20 "$WORK/parallel.err"; fail "a segment failed"; }
"$BIN/zephkit" capture --join joined.mkv part3.mkv part1.mkv part2.mkv >"$WORK/join.out" 2>"$WORK/join.err" \
  || { cat "$WORK/join.err"; fail "the join failed"; }
cat "$WORK/join.out"
grep -q "50 frames at 25 fps joined from 3 parts" "$WORK/join.out" || fail "not 50 frames from 3 parts"

note "the same range in one process"
"$BIN/zephkit" capture "${args[@]}" --jobs 1 -o one.mkv 2>"$WORK/one.err" || { cat "$WORK/one.err"; fail "capture failed"; }
for f in one joined; do
  ffmpeg -v error -i $f.mkv -map 0:v -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | cut -d, -f6 >"$f.video"
  ffmpeg -v error -i $f.mkv -map 0:a -f s16le - | md5sum >"$f.sound"
done
[ "$(wc -l <joined.video)" = 50 ] || fail "the joined file holds $(wc -l <joined.video) frames"
cmp -s one.video joined.video || fail "the joined pictures differ from one process's"
cmp -s one.sound joined.sound || fail "the joined sound differs from one process's"
note "ok: 50 frames and the sound, as one process captures them"

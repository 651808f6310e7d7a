# Pictures the fuzz targets found (tests/fixtures/regress/picture_*): a scene textured with one
# loads with that map empty, from a pack and from disk. zephkit's scene dump ends normally (no
# signal), and the player loads a production whose scene uses it, plays, and ends with exit
# code 0 on Escape. The same bytes under a name the player needs as a picture (the particle
# flare) stop it with the effect's message in the "Error message" box, then exit code 0.
source "$(dirname "$0")/lib/common.bash"

FIXTURES=${ZEPH_TEST_FIXTURES:-$(dirname "$0")/../fixtures}
found=("$FIXTURES"/regress/picture_*)
[ -f "${found[0]}" ] || fail "no regress pictures"
first=$FIXTURES/regress/picture_rle_colour_map.tga  # the first crash: the 2^64-byte request

note "zephkit ase dump of a scene textured with each found picture"
mkdir -p "$WORK/scene"
for f in "${found[@]}"; do
  label=$(basename "$f"); ext=${label##*.}
  sed 's/\*BITMAP "maps\\brick.png"/*BITMAP "maps\\found.'"$ext"'"/' "$FIXTURES/asedump/scene.ase" >"$WORK/scene/scene.ase"
  grep -qF "maps\\found.$ext" "$WORK/scene/scene.ase" || fail "the scene names no map to replace"
  "$BIN/zephkit" pack create "$WORK/scene/$label.zul" "scene.ase=$WORK/scene/scene.ase" "maps\\found.$ext=$f" >/dev/null
  for source in pack disk; do
    rc=0
    if [ "$source" = pack ]; then
      "$BIN/zephkit" ase dump scene.ase --pack "$WORK/scene/$label.zul" >"$WORK/dump.json" 2>"$WORK/dump.err" || rc=$?
    else  # the name as the scene gives it, relative to the working folder (a backslash is no separator here)
      cp "$f" "$WORK/scene/maps\\found.$ext"
      (cd "$WORK/scene" && "$BIN/zephkit" ase dump scene.ase) >"$WORK/dump.json" 2>"$WORK/dump.err" || rc=$?
    fi
    [ "$rc" = 0 ] || { cat "$WORK/dump.err"; fail "$label from $source: zephkit exit code $rc"; }
    grep -qF "\"name\": \"maps\\\\found.$ext\"" "$WORK/dump.json" || { head -c 2000 "$WORK/dump.json"; fail "$label: no map in the dump"; }
  done
done

# The production's entries as NAME<TAB>FILE lines in $WORK/entries/manifest.txt: the build's own
# manifest of the files the pack was made from (content/ beside bin/), or else every entry
# extracted from the pack (slow under the sanitizers: one program run per entry).
extract_production() {
  local i=0 name content=$BIN/../content
  mkdir -p "$WORK/entries"
  if [ -f "$content/manifest.txt" ]; then
    content=$(cd "$content" && pwd)
    awk -F '\t' -v dir="$content" 'BEGIN { OFS = "\t" } /^#/ || NF < 2 { next }
      { if (substr($2, 1, 1) != "/") $2 = dir "/" $2; print }' "$content/manifest.txt" >"$WORK/entries/manifest.txt"
    [ "$(wc -l <"$WORK/entries/manifest.txt")" = "$("$BIN/zephkit" pack list "$BIN/ZUL-Silo.zul" | wc -l)" ] && return 0
  fi
  : >"$WORK/entries/manifest.txt"
  while IFS=$'\t' read -r name _; do
    i=$((i + 1))
    "$BIN/zephkit" pack extract "$BIN/ZUL-Silo.zul" "$name" -o "$WORK/entries/$i" || fail "cannot extract $name"
    printf '%s\t%s\n' "$name" "$WORK/entries/$i" >>"$WORK/entries/manifest.txt"
  done < <("$BIN/zephkit" pack list "$BIN/ZUL-Silo.zul")
}
# rebuild_pack DIR NAME FILE [NAME FILE]: DIR/ZUL-Silo.zul, the production with the entry NAME
# holding FILE instead (added at the end when the production has none of that name)
rebuild_pack() {
  local dir=$1; shift
  cp "$WORK/entries/manifest.txt" "$dir/manifest.txt"
  while [ $# -ge 2 ]; do
    NAME=$1 FILE=$2 awk -F '\t' 'BEGIN { OFS = "\t" } $1 == ENVIRON["NAME"] { $2 = ENVIRON["FILE"]; seen = 1 } { print }
      END { if (!seen) print ENVIRON["NAME"], ENVIRON["FILE"] }' "$dir/manifest.txt" >"$dir/manifest.new"
    mv "$dir/manifest.new" "$dir/manifest.txt"
    shift 2
  done
  "$BIN/zephkit" pack create "$dir/ZUL-Silo.zul" --manifest "$dir/manifest.txt" >/dev/null
}
extract_production

note "the player loads a production whose scene is textured with a found picture"
scene='C:\Trabalho\democode\zephkit\fxplayer\qor\silo_fields.ase'
map='C:\Trabalho\democode\zephkit\fxplayer\qor\maps\found.tga'
mkdir -p "$WORK/play"
"$BIN/zephkit" pack extract "$BIN/ZUL-Silo.zul" "$scene" -o "$WORK/play/scene.ase"
sed -i 's/\(\*BITMAP "\)[^"]*fields\.jpg"/\1C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\maps\\found.tga"/' "$WORK/play/scene.ase"
grep -qF "$map" "$WORK/play/scene.ase" || fail "the production scene names no map to replace"
rebuild_pack "$WORK/play" "$scene" "$WORK/play/scene.ase" "$map" "$first"
(cd "$WORK/play" && exec "$BIN/zephview-dev" --mode 0 --window) >"$WORK/play.out" 2>"$WORK/play.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail zephview "$pid" "$WORK/play.err")
# The console shows once every effect has loaded (one per frame); its first line is pure green.
press "$id" grave
lit=0
for _ in $(seq 60); do
  screenshot "$id" "$WORK/play.png"
  lit=$(convert "$WORK/play.png" -crop 200x60+450+130 +repage -fx 'g>0.8 && r<0.2 && b<0.2 ? 1 : 0' \
    -format '%[fx:int(mean*w*h)]' info:)
  [ "$lit" -gt 30 ] && break
  no_window "Error message" || { cat "$WORK/play.err"; fail "the player showed an error while loading"; }
  kill -0 "$pid" 2>/dev/null || { cat "$WORK/play.err"; fail "the player ended while loading"; }
  sleep 0.5
done
[ "$lit" -gt 30 ] || fail "the player did not finish loading ($lit green pixels)"
press "$id" Escape
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "player: exit code $rc"
[ ! -s "$WORK/play.err" ] || { cat "$WORK/play.err"; fail "the player reported an error"; }

note "the same bytes as the particle flare: the presentation player shows the effect's message, exit code 0"
mkdir -p "$WORK/flare"
rebuild_pack "$WORK/flare" 'C:\Trabalho\democode\zephkit\fxnbody\flare_standard_64x64.jpg' "$first"
(cd "$WORK/flare" && exec "$BIN/zephview") >"$WORK/flare.out" 2>"$WORK/flare.err" &
pid=$!; PIDS+=("$pid")
id=$(window_or_fail Nimbral "$pid" "$WORK/flare.err")
press "$id" alt+w Return  # the launcher: a window at its first size
dismiss_box "Error message" 60 || { cat "$WORK/flare.err"; fail "flare: no error box"; }
wait_exit "$pid" 20; rc=$RC
[ "$rc" = 0 ] || fail "flare: exit code $rc"
grep -qxF "Error message: FXParticles: Error loading texture." "$WORK/flare.err" || { cat "$WORK/flare.err"; fail "flare: not the effect's text"; }
echo "picture scenarios passed"

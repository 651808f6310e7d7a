# The developer viewer's two writing commands with real keys, over the targets that matter in
# the current folder. F4: a FIFO under the first name is passed over (opening it to read would
# hang the viewer) and the next name is written. F5 (Render AVI, MPEG-4 at 25 % size): the
# video is written through a symbolic link; a read-only video is refused in a box with the file
# and the reason, the old file byte for byte as it was, and the viewer goes on. On a
# full file system (a small tmpfs, as root) F4 says why in the status message and F5 fails
# with the system's reason, the old video kept.
source "$(dirname "$0")/lib/common.bash"
small="$WORK/small"
trap 'for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done
      mountpoint -q "$small" 2>/dev/null && umount -l "$small"; cleanup' EXIT

pack="$WORK/ZUL-Silo.zul"
make_pack "$WORK"
header='"Index";"Track";"Start";"Length";"Rate";"Locked";"Normalized";"Stretch";"Loop";"Ruler";"Kind";"FileName";"Stream";"StreamStart";"StreamLength";"FadeIn";"FadeOut";"Level"'
audio='9;0;0;60000;1;FALSE;FALSE;0;FALSE;FALSE;AUDIO;"C:\Trabalho\demodata\music\QOR\Silo.ogg";1;0;60000;0;0;1,0'
# Film alone: its 5.4 s are what F5 renders (129 frames).
film='1;1;0;60000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;"C:\fx\FX Film  1";1;0;60000;0;0;1,0'

start_viewer() {  # start_viewer FOLDER LABEL: the viewer on the Film sequence, current folder FOLDER
  printf '%s\n' "$header" "$audio" "$film" >"$WORK/edit.txt"
  (cd "$1" && exec "$BIN/zephview-dev" --pack "$pack" --sequence-file "$WORK/edit.txt" --mode 0 --window) \
    >"$WORK/$2.out" 2>"$WORK/$2.err" &
  pid=$!; PIDS+=("$pid")
  id=$(window_or_fail zephview "$pid" "$WORK/$2.err")
}

# screenshot_to FOLDER NAME: F4 until NAME appears there (the first presses may come while the
# effects still load)
screenshot_to() {
  for _ in $(seq 30); do
    press "$id" F4
    for _ in $(seq 10); do [ -s "$1/$2" ] && return 0; sleep 0.1; done
  done
  fail "F4 wrote no $2"
}

# render_avi: F5, then in the Render AVI dialog the MPEG-4 part 2 encoder (typed into the
# list), 25 % size (Alt+2) and Start (Return)
render_avi() {
  local dialog
  press "$id" F5
  dialog=$(window_or_fail "Render AVI" "$pid" "$WORK/run.err" 30)
  focus "$dialog"
  timeout 5 xdotool type --delay 60 "MPEG-4 part 2" || fail "xdotool type did not finish"
  sleep 0.3
  press "$dialog" alt+2 Return
}

# wait_gone TITLE SECONDS: until no window has that title
wait_gone() {
  for _ in $(seq $(($2 * 10))); do no_window "$1" && return 0; sleep 0.1; done
  fail "the \"$1\" window is still there after $2 s"
}

mkdir -p "$WORK/run/videos"
note "F4 passes over a FIFO that has the first name"
mkfifo "$WORK/run/zephview-01.jpg"
start_viewer "$WORK/run" run
screenshot_to "$WORK/run" zephview-02.jpg
[ "$(identify -format '%m' "$WORK/run/zephview-02.jpg")" = JPEG ] || fail "zephview-02.jpg is no JPEG"
[ -p "$WORK/run/zephview-01.jpg" ] || fail "the FIFO was replaced"

note "F5 through a symbolic link: the file it points to is written, the link stays"
render_avi
name=""
for _ in $(seq 600); do
  name=$(cd "$WORK/run" && ls -- *.avi 2>/dev/null | head -1 || true)
  [ -n "$name" ] && no_window "Rendering AVI" && break
  sleep 0.2
done
[ -n "$name" ] || fail "F5 wrote no video"
wait_gone "Rendering AVI" 60
kill -0 "$pid" || fail "the viewer ended after a render"
ffprobe -v error "$WORK/run/$name" || fail "$name is no video"
printf 'old video\n' >"$WORK/run/videos/real.avi"
rm "$WORK/run/$name"
ln -s videos/real.avi "$WORK/run/$name"
render_avi
for _ in $(seq 600); do
  [ "$(head -c 4 "$WORK/run/videos/real.avi")" = RIFF ] && no_window "Rendering AVI" && break
  sleep 0.2
done
[ "$(head -c 4 "$WORK/run/videos/real.avi")" = RIFF ] || fail "the link's file was not written"
[ -L "$WORK/run/$name" ] || fail "the link was replaced by a file"
[ "$(ls "$WORK/run/videos")" = real.avi ] || fail "something was left beside the link's file: $(ls "$WORK/run/videos")"
wait_gone "Rendering AVI" 60

note "F5 onto a read-only video: the error box names the file and the reason, the old file stays"
rm "$WORK/run/$name"
cp "$WORK/run/videos/real.avi" "$WORK/run/$name"
cp "$WORK/run/$name" "$WORK/old.avi"
chmod 444 "$WORK/run/$name"
render_avi
box=$(window_or_fail "zephview-dev" "$pid" "$WORK/run.err" 30)
press "$box" Return
text="zephview-dev: $name: System: Error opening AVI file for writing. (creating the file: SafeWriter: Cannot write the file. (Permission denied))"
for _ in $(seq 50); do grep -qF "$text" "$WORK/run.err" && break; sleep 0.1; done
grep -qF "$text" "$WORK/run.err" || { cat "$WORK/run.err"; fail "no \"$text\""; }
kill -0 "$pid" 2>/dev/null || fail "a failed render ended the viewer"
press "$id" Escape
wait_exit "$pid" 20
[ "$RC" = 0 ] || fail "the viewer ended with $RC after a failed render and Escape, not 0"
cmp -s "$WORK/old.avi" "$WORK/run/$name" || fail "the read-only video changed"

if mkdir -p "$small" && mount -t tmpfs -o size=256k,mode=0777 tmpfs "$small" 2>/dev/null; then
  note "a full file system: F4 says why, F5 fails with the reason and keeps the old video"
  cp "$WORK/old.avi" "$small/$name"
  start_viewer "$small" full
  head -c 10M /dev/zero >"$small/filler" 2>/dev/null || true
  for _ in $(seq 30); do
    press "$id" F4
    for _ in $(seq 10); do grep -q "Screenshot failed" "$WORK/full.err" && break 2; sleep 0.1; done
  done
  grep -qF "Screenshot failed: zephview-01.jpg: SafeWriter: Cannot write the file. (No space left on device)" \
    "$WORK/full.err" || { cat "$WORK/full.err"; fail "F4 on a full disk did not say why"; }
  [ ! -e "$small/zephview-01.jpg" ] || fail "F4 left a file on the full disk"
  render_avi
  box=$(window_or_fail "zephview-dev" "$pid" "$WORK/full.err" 120)
  press "$box" Return
  for _ in $(seq 50); do grep -qF "zephview-dev: $name: System: Error" "$WORK/full.err" && break; sleep 0.1; done
  grep -F "zephview-dev: $name: System: Error" "$WORK/full.err" | grep -qF "No space left on device" ||
    { cat "$WORK/full.err"; fail "F5 on a full disk did not give the reason"; }
  kill -0 "$pid" 2>/dev/null || fail "a failed render ended the viewer"
  press "$id" Escape
  wait_exit "$pid" 20
  [ "$RC" = 0 ] || fail "the viewer ended with $RC after a failed render and Escape, not 0"
  cmp -s "$WORK/old.avi" "$small/$name" || fail "the old video changed on the full disk"
  [ "$(ls "$small" | LC_ALL=C sort | tr '\n' ' ')" = "$name filler " ] || fail "left on the disk: $(ls "$small")"
else
  note "(no full file system: mounting a tmpfs needs root)"
fi
echo "write targets scenario passed"

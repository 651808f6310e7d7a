# A missing or damaged pack: the pack's error text is shown once ("Error message" box, and on
# standard error) with the file's name and the system's reason around it, the developer viewer
# exits 1 (the presentation player 0), and the main window never opens. SIGTERM while the box is
# shown ends the program too.
source "$(dirname "$0")/lib/common.bash"

run_bad() {  # run_bad LABEL EXPECTED-TEXT [program args...]
  local label=$1 text=$2; shift 2
  note "$label"
  (cd "$WORK/$label" && exec "$@") >"$WORK/$label.out" 2>"$WORK/$label.err" &
  local pid=$!; PIDS+=("$pid")
  dismiss_box "Error message" 15 || {
    cat "$WORK/$label.err"; xwininfo -root -tree | grep -F '"' | head -20
    kill -0 "$pid" 2>/dev/null && echo "(still running)"; fail "$label: no error box"; }
  wait_exit "$pid" 20; rc=$RC
  [ "$rc" = 1 ] || fail "$label: exit code $rc, not 1"
  local n; n=$(grep -cF "Error message: $text" "$WORK/$label.err" || true)
  [ "$n" = 1 ] || { cat "$WORK/$label.err"; fail "$label: expected the text once, got $n"; }
  no_window zephview || fail "$label: the main window opened"
}

mkdir -p "$WORK/missing" "$WORK/damaged" "$WORK/truncated"
head -c 4096 /dev/urandom > "$WORK/damaged/ZUL-Silo.zul"
head -c 100 "$BIN/ZUL-Silo.zul" > "$WORK/truncated/ZUL-Silo.zul"

run_bad missing "ZUL-Silo.zul: Slacker: Error opening the pack file for reading. (No such file or directory)" \
  "$BIN/zephview-dev" --mode 0 --window
run_bad damaged "ZUL-Silo.zul: Slacker: Bad signature. (not a pack file, or one made with another key)" \
  "$BIN/zephview-dev" --mode 0 --window
run_bad truncated "ZUL-Silo.zul: Slacker: Unexpected end of the pack file." "$BIN/zephview-dev" --mode 0 --window
mkdir -p "$WORK/folder" "$WORK/folder/ZUL-Silo.zul" "$WORK/seqdir/edit.txt"
run_bad folder "ZUL-Silo.zul: Slacker: Error opening the pack file for reading. (Is a directory)" \
  "$BIN/zephview-dev" --mode 0 --window
make_pack "$WORK/seqdir"
run_bad seqdir "SequenceFile: Cannot read edit.txt. (Is a directory)" \
  "$BIN/zephview-dev" --mode 0 --window --sequence-file edit.txt
grep -q "basic_filebuf" "$WORK/seqdir.err" && fail "seqdir: the C++ library's text is shown"

note "SIGTERM while the box is shown ends the program (by the signal, like any program without a handler)"
mkdir -p "$WORK/quit"
(cd "$WORK/quit" && exec "$BIN/zephview-dev" --mode 0 --window) >"$WORK/quit.out" 2>"$WORK/quit.err" &
pid=$!; PIDS+=("$pid")
wait_window "Error message" 15 "$pid" >/dev/null || { cat "$WORK/quit.err"; fail "quit: no error box"; }
kill -TERM "$pid"
wait_exit "$pid" 10; rc=$RC
[ "$rc" = 143 ] || fail "quit: exit code $rc, not 128 + SIGTERM"
no_window "Error message" || fail "quit: the box is still shown"
# A pack the fuzz target found (an entry whose stream does not inflate): the same text from the
# developer viewer (exit 1, a box) and from zephkit (non-zero exit).
mkdir -p "$WORK/fuzzed"
cp "${ZEPH_TEST_FIXTURES:-$(dirname "$0")/../fixtures}/regress/pack_failed_entry.zul" "$WORK/fuzzed/ZUL-Silo.zul"
run_bad fuzzed "ZUL-Silo.zul: Slacker: Error decompressing a file." "$BIN/zephview-dev" --mode 0 --window
rc=0
"$BIN/zephkit" pack list "$WORK/fuzzed/ZUL-Silo.zul" >"$WORK/kit.out" 2>"$WORK/kit.err" || rc=$?
[ "$rc" != 0 ] || fail "zephkit pack list of the fuzzed pack: exit code 0"
grep -qxF "zephkit: $WORK/fuzzed/ZUL-Silo.zul: Slacker: Error decompressing a file." "$WORK/kit.err" ||
  { cat "$WORK/kit.err"; fail "zephkit: no text"; }

note "without a display the text goes to standard error only"
mkdir -p "$WORK/headless"
rc=0
(cd "$WORK/headless" && env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/zephview") >"$WORK/headless.out" 2>"$WORK/headless.err" || rc=$?
[ "$rc" = 0 ] || fail "headless: exit code $rc"
# With no display the launcher cannot be created either: that is the first failure shown.
grep -qF "Error message: Error creating the dialog." "$WORK/headless.err" || { cat "$WORK/headless.err"; fail "headless: no text"; }
rc=0
(cd "$WORK/headless" && env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/zephview-dev" --mode 0 --window) \
  >"$WORK/headless2.out" 2>"$WORK/headless2.err" || rc=$?
[ "$rc" = 1 ] || fail "headless dev: exit code $rc, not 1"
[ "$(grep -cF "Error message: ZUL-Silo.zul: Slacker: Error opening the pack file for reading." "$WORK/headless2.err")" = 1 ] \
  || { cat "$WORK/headless2.err"; fail "headless dev: expected the pack text once"; }
note "--help onto a standard output that cannot be written fails and says so"
rc=0
"$BIN/zephview-dev" --help >/dev/full 2>"$WORK/help.err" || rc=$?
[ "$rc" = 1 ] || fail "--help >/dev/full: exit code $rc"
grep -qxF "zephview-dev: cannot write to standard output (No space left on device)" "$WORK/help.err" ||
  { cat "$WORK/help.err"; fail "--help >/dev/full: no text"; }
echo "error scenarios passed"

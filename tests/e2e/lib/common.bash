# Shared helpers of the end-to-end scenarios: run the real programs on the test display and
# drive them with real key presses (xdotool), read the screen back (ImageMagick's import).
set -euo pipefail

BIN=${ZEPH_BIN_DIR:?ZEPH_BIN_DIR must name the build bin/ folder}
: "${DISPLAY:?the scenarios need an X display (the test command starts Xvfb)}"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

WORK=$(mktemp -d /tmp/zeph-e2e.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  # A program left waiting in a dialog of a failed step may not end on SIGTERM; its window would
  # confuse the next scenario on the same display.
  sleep 0.5
  for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 143' TERM

# watchdog SECONDS: a scenario still running after SECONDS fails and shows its last steps (from
# here on the shell's trace goes to $WORK/trace.log). The command it waits on is ended first,
# so its own clean-up runs. Give it less than the test's time-out, which would say nothing.
watchdog() {
  local limit=$1 main=$BASHPID
  exec {BASH_XTRACEFD}>"$WORK/trace.log"
  set -x
  (
    set +x
    sleep "$limit" </dev/null >/dev/null 2>&1 &
    wait $! || exit 0
    { echo "FAIL: the scenario is still running after ${limit}s; its last steps:"; tail -n 40 "$WORK/trace.log"; } >&2
    kill -TERM "$main" 2>/dev/null
    for c in $(pgrep -P "$main"); do [ "$c" = "$BASHPID" ] || kill -TERM "$c" 2>/dev/null; done
  ) &
  PIDS+=("$!")
}
watchdog "${ZEPH_E2E_LIMIT:-160}"

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*"; }

# own_display [WxHxD]: starts an Xvfb of the scenario's own (default 1600x1200x24, as the test
# display) and points DISPLAY at it; the server picks a free display number itself. Servers
# starting at the same moment could both pick the same number, so scenarios start theirs one
# at a time (a lock file). Ended with the scenario.
own_display() {
  local screen=${1:-1600x1200x24} fifo=$WORK/displayfd n="" lock
  mkfifo "$fifo"
  exec {lock}>/tmp/zeph-e2e-xvfb.lock
  flock -w 60 "$lock" || fail "another scenario holds the Xvfb start-up lock"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" {lock}>&- >/dev/null 2>&1 &
  PIDS+=("$!")
  read -r -t 30 n <"$fifo" || true
  [ -n "$n" ] || fail "could not start an Xvfb of its own"
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  exec {lock}>&-
  xdpyinfo >/dev/null 2>&1 || fail "the Xvfb on $DISPLAY does not answer"
}

# find_window TITLE -> the id of a mapped top-level window with exactly that title.
# (Read from the window tree: SDL writes titles as UTF-8 strings, which xdotool's name search
# does not always match.)
find_window() {
  local title=$1 id
  for id in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\": (" | awk '{print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then echo "$id"; return 0; fi
  done
  return 1
}

# wait_window TITLE [SECONDS] [PID] -> prints the window id. With PID, gives up at once when
# that program has ended. (A minute by default: on a loaded machine a first window can be slow.)
wait_window() {
  local title=$1 limit=${2:-60} pid=${3:-} id
  local end=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$end" ]; do
    if id=$(find_window "$title"); then echo "$id"; return 0; fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      find_window "$title" && return 0
      return 1
    fi
    sleep 0.1
  done
  return 1
}

# window_or_fail TITLE PID ERRFILE [SECONDS] -> prints the window id of program PID, or fails
# the scenario saying why: whether the program is still running, what it wrote, what the
# display shows and how busy the machine is.
window_or_fail() {
  local title=$1 pid=$2 err=$3 limit=${4:-60} id
  if id=$(wait_window "$title" "$limit" "$pid"); then echo "$id"; return 0; fi
  {
    echo "--- no window \"$title\" after up to ${limit}s"
    if kill -0 "$pid" 2>/dev/null; then
      echo "--- the program (pid $pid) is still running:"
      ps -o pid,stat,etime,time,rss,wchan:20,cmd -p "$pid" || true
      cat "/proc/$pid/status" 2>/dev/null | grep -E '^(State|Threads|VmRSS)' || true
    else
      echo "--- the program (pid $pid) has ended"
    fi
    echo "--- what it wrote:"; cat "$err" 2>/dev/null || true
    echo "--- windows on $DISPLAY:"; xwininfo -root -tree 2>&1 | grep -E '^ +0x[0-9a-f]+ "' | head -20 || true
    echo "--- machine:"; uptime || true
  } >&2
  fail "no $title window"
}
# no_window TITLE: true when no mapped window has that title
no_window() { ! find_window "$1" >/dev/null; }

# (X tools get a time limit: one waiting for an event that never comes would hold the scenario
# until the test's own time-out, which says nothing of where it stood.)
focus() { timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || timeout 5 xdotool windowfocus "$1"; sleep 0.2; }

press() {  # press WINDOW KEY...
  local id=$1; shift
  focus "$id"
  for k in "$@"; do timeout 5 xdotool key "$k" || fail "xdotool key $k did not finish"; sleep 0.15; done
}

# wait_exit PID SECONDS: waits for the program and sets RC to its exit status (fails the
# scenario on time-out). Call it directly, not in $(...): only this shell can wait for its child.
RC=""
wait_exit() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    {
      echo "--- process $pid after ${limit}s:"
      ps -o pid,stat,etime,time,wchan:20,cmd -p "$pid" || true
      # where each of its threads waits, to tell a lost key from a program stuck on its way out
      if command -v gdb >/dev/null; then
        timeout 30 gdb -q -batch -p "$pid" -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' | head -60
      fi
    } >&2
    fail "process $pid still running after ${limit}s"
  fi
  RC=0
  wait "$pid" || RC=$?
}

# geometry ID -> "WxH"
geometry() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }

# screenshot ID FILE: the window's pixels
screenshot() { timeout 20 import -window "$1" "$2"; }

# pixel FILE X Y -> "r,g,b" (0-255)
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# dismiss_box TITLE-REGEX: presses Return in the message box of that title, if one shows up
dismiss_box() {
  local id
  if id=$(wait_window "$1" "${2:-10}"); then press "$id" Return; return 0; fi
  return 1
}

# make_pack DIR: the default production's pack, copied into DIR
make_pack() { cp "$BIN/ZUL-Silo.zul" "$1/ZUL-Silo.zul"; }

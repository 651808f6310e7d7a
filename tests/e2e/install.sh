#!/usr/bin/env bash
# What `cmake --install` puts on a desktop, as a user without root would install it: into a
# temporary prefix, then run from another folder. The programs answer --version and --help,
# the installed pack renders off-screen, the desktop entries and the AppStream metainfo pass
# their validators, the man pages are there, and nothing of the checkout is built into the
# programs (generate looks for its sequence in the installed tree).
source "$(dirname "$0")/lib/common.bash"

BUILD=$(cd "$BIN/.." && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
PREFIX=$WORK/prefix
ELSEWHERE=$WORK/elsewhere
mkdir -p "$ELSEWHERE"

note "install into $PREFIX"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install"; }
for f in bin/zephview bin/zephview-dev bin/zephkit share/zephkit/ZUL-Silo.zul share/zephkit/qor.txt \
  share/applications/org.zephkit.zephview.desktop share/applications/org.zephkit.zephview-dev.desktop \
  share/metainfo/org.zephkit.zephview.metainfo.xml share/icons/hicolor/256x256/apps/org.zephkit.zephview.png \
  share/man/man1/zephkit.1 share/man/man1/zephview.1 share/man/man1/zephview-dev.1; do
  [ -s "$PREFIX/$f" ] || fail "not installed: $f"
done
grep -qx "Exec=$PREFIX/bin/zephview" "$PREFIX/share/applications/org.zephkit.zephview.desktop" || fail "player entry: Exec"
grep -qx "Path=$PREFIX/share/zephkit" "$PREFIX/share/applications/org.zephkit.zephview.desktop" || fail "player entry: Path"
grep -qx "Path=$PREFIX/share/zephkit" "$PREFIX/share/applications/org.zephkit.zephview-dev.desktop" || fail "viewer entry: Path"

note "validators"
desktop-file-validate "$PREFIX"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$PREFIX/share/metainfo/org.zephkit.zephview.metainfo.xml" || fail "appstreamcli validate"
grep -q '^\.TH ZEPHKIT "1"' "$PREFIX/share/man/man1/zephkit.1" || fail "zephkit(1) has no title line"
grep -q 'zephkit render' "$PREFIX/share/man/man1/zephkit.1" || fail "zephkit(1) lacks the commands' help"

cd "$ELSEWHERE"
note "the installed programs, from another folder"
version=$("$PREFIX/bin/zephkit" --version) || fail "zephkit --version"
[ "$version" = "$("$BIN/zephkit" --version)" ] || fail "installed and built versions differ: $version"
case "$version" in "zephkit "[0-9]*) ;; *) fail "zephkit --version: $version" ;; esac
"$PREFIX/bin/zephkit" --help | grep -q "^usage: zephkit <command>" || fail "zephkit --help"
"$PREFIX/bin/zephview" --version | grep -q "^zephview [0-9]" || fail "zephview --version"
"$PREFIX/bin/zephview-dev" --help | grep -q "^usage: zephview-dev" || fail "zephview-dev --help"

note "a frame of the installed production, off-screen"
env -u DISPLAY -u WAYLAND_DISPLAY "$PREFIX/bin/zephkit" render --pack "$PREFIX/share/zephkit/ZUL-Silo.zul" \
  --time 36000 --warmup 0 --size 160x120 -q -o frame.png || fail "render from the installed pack"
[ "$(head -c 4 frame.png | od -An -tx1 | tr -d ' ')" = 89504e47 ] || fail "render wrote no PNG"

note "nothing of the checkout inside the programs"
for p in zephview zephview-dev zephkit; do
  if readelf -p .rodata "$PREFIX/bin/$p" | grep -qF "$SOURCE"; then fail "$p holds the checkout's path $SOURCE"; fi
done
# The default sequence is the installed one: without it, generate names it and stops.
mv "$PREFIX/share/zephkit/qor.txt" "$WORK/qor.txt"
rc=0
"$PREFIX/bin/zephkit" generate out -q 2>"$WORK/generate.err" || rc=$?
[ "$rc" = 1 ] || fail "generate without the installed sequence: exit code $rc"
grep -qF "$PREFIX/share/zephkit/qor.txt" "$WORK/generate.err" || { cat "$WORK/generate.err"; fail "generate looked elsewhere"; }
note "ok"

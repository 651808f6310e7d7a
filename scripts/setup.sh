#!/usr/bin/env bash
# Installs every Debian package zephkit needs to build, run and test.
# Idempotent: packages already present are skipped, apt is only called when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git python3 python3-pywt
  libsdl2-dev libsdl2-mixer-dev libimgui-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libfreeimage-dev libperl-dev liblzo2-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-urw-base35
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  # Reading captured videos back in the tests (ffprobe), fuzzing (clang + libFuzzer) and leak checks.
  ffmpeg clang libfuzzer-14-dev valgrind
  # The Open Asset Import Library: zephkit ase import reads today's scene files with it (the
  # scene-load benchmark also measures against it). The players do not link it.
  libassimp-dev
  # Faster rebuilds across several build folders (cmake -DZEPH_CCACHE=ON); optional.
  ccache
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

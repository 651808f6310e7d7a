#!/usr/bin/env bash
# Installs the Debian packages zephkit needs: by default what building and playing need;
# with --test also the tools the tests, benchmarks and hardening scripts use.
# Idempotent: packages already present are skipped, apt is only called when something is missing.
#   --test    add the test tools (scripts/test.sh passes it)
#   --list    print the package names that would be checked, one a line, and install nothing
set -euo pipefail

# Building the three programs and the default production, and playing it.
BUILD_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libimgui-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreeimage-dev libjpeg-dev libpng-dev libperl-dev liblzo2-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-urw-base35
  # The developer viewer's video rendering and `zephkit capture` (the player does not link them).
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libvorbis-dev libogg-dev
  # The command-line parser (header-only) and the man pages made from --help at build time.
  libcli11-dev help2man
  # The Open Asset Import Library: `zephkit ase import` reads today's scene files with it (the
  # scene-load benchmark also measures against it). The players do not link it.
  libassimp-dev
)

# What only the tests, benchmarks and hardening scripts use.
TEST_PACKAGES=(
  git python3 python3-pywt
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick mesa-utils
  # Reading captured videos back in the tests (ffprobe), fuzzing (clang + libFuzzer) and leak checks.
  ffmpeg clang libfuzzer-14-dev valgrind
  # Spreading a capture's segments as a job scheduler does (tests/e2e/capture_parallel.sh).
  parallel
  # Checking the installed desktop entries and AppStream metainfo.
  desktop-file-utils appstream
  # Faster rebuilds across build folders and runs (cmake -DZEPH_CCACHE=ON; the test command uses it).
  ccache
)

with_tests=0 list=0
for arg in "$@"; do
  case "$arg" in
    --test) with_tests=1 ;;
    --list) list=1 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup.sh: unknown argument '$arg' (setup.sh --help)" >&2; exit 2 ;;
  esac
done

PACKAGES=("${BUILD_PACKAGES[@]}")
if [ "$with_tests" -eq 1 ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi
if [ "$list" -eq 1 ]; then printf '%s\n' "${PACKAGES[@]}"; exit 0; fi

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

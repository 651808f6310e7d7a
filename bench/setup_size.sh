#!/usr/bin/env bash
# What scripts/setup.sh installs on a fresh Debian 12 machine: for playing (setup.sh) and for
# the test command (setup.sh --test), the number of packages apt would install and their
# Installed-Size, worked out by apt itself on this machine with a dpkg status that holds only a
# fresh machine's packages. Nothing is installed.
#   bench/setup_size.sh [IMAGE-LIST]
# Without IMAGE-LIST the fresh machine is a minimal Debian 12: the packages of priority
# required and important installed here. IMAGE-LIST is a file of installed packages, one
# "apt<TAB>NAME<TAB>VERSION" a line (a machine image's list), used instead.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The dpkg status of the fresh machine: this machine's records of the packages it has.
if [ $# -ge 1 ]; then
  awk -F'\t' '$1 == "apt" { print $2 }' "$1" | sed 's/:.*//' | sort -u >"$work/fresh"
else
  # with what they depend on, as installed here
  dpkg-query -W -f='${Package} ${Priority}\n' | awk '$2 == "required" || $2 == "important" { print $1 }' |
    xargs apt-cache depends --installed --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
      --no-replaces --no-enhances 2>/dev/null | sed -n 's/^\([a-z0-9][^ :]*\).*/\1/p' | sort -u >"$work/fresh"
fi
awk -v list="$work/fresh" '
  BEGIN { while ((getline name < list) > 0) keep[name] = 1 }
  /^Package: / { name = $2 }
  { record = record $0 "\n" }
  /^$/ { if (name in keep) printf "%s", record; record = ""; name = "" }
' /var/lib/dpkg/status >"$work/status"
: >"$work/empty"

measure() {  # measure LABEL PACKAGE...
  local label=$1; shift
  apt-get -s -o Dir::State::status="$work/status" -o Dir::State::extended_states="$work/empty" \
    -o APT::Install-Recommends=false install "$@" 2>/dev/null |
    awk '/^Inst / { print $2 }' | sort -u >"$work/$label"
  local count kb
  count=$(wc -l <"$work/$label")
  kb=$(xargs -r apt-cache show --no-all-versions <"$work/$label" 2>/dev/null |
    awk '/^Installed-Size: / { s += $2 } END { print s + 0 }')
  printf '%-6s %4d packages, %6.1f MB installed\n' "$label" "$count" "$(awk -v kb="$kb" 'BEGIN { print kb / 1024 }')"
}

mapfile -t play < <(bash scripts/setup.sh --list)
mapfile -t test < <(bash scripts/setup.sh --test --list)
echo "fresh machine: $(wc -l <"$work/fresh") packages"
measure play "${play[@]}"
measure test "${test[@]}"
echo "the test command adds: $(comm -13 "$work/play" "$work/test" | wc -l) packages"

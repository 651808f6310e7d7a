#!/usr/bin/env bash
# Builds the readers' libFuzzer targets (fuzz/, clang, address + undefined-behaviour
# sanitizers) and runs each of them for SECONDS (default 30), then prints per target the
# executions run and the findings (crashes, sanitizer reports, time-outs (10 s, or
# $ZEPH_FUZZ_TIMEOUT), inputs that
# make a reader allocate more than 512 MB or hold more than 1 GB).
#   scripts/fuzz.sh [SECONDS] [--only NAME,...] [--build DIR] [--corpus DIR] [--no-build]
#                   [--replay DIR]
#     --only     run these targets only (pack sequence ase video subtitles nbody picture
#                picture_jpg picture_png picture_tga picture_bmp picture_gif picture_pcx
#                picture_dds import; "pictures" stands for all picture targets)
#     --build    the fuzz build folder (default build-fuzz)
#     --corpus   keep the corpora in DIR/<target> and grow them from run to run (default: a
#                scratch folder, removed at the end); seeds are added to it at every start
#     --no-build run the targets already built
#     --replay   where the plain build's bin/fuzz_replay_picture_* are (default build/bin): a
#                picture target's corpus is replayed under valgrind's memcheck after its run,
#                since the picture libraries are not instrumented; every memcheck error is a
#                finding (its log is kept as DIR/findings/<target>-memcheck.log)
# Seeds come from the tests' fixtures, fuzz/seeds/ and the ASE corpus beside the checkout
# (../shared/corpus/ase). A target that stops on a finding is started again until its time
# is up; every finding's input is kept as DIR/findings/<target>-<kind>-<hash> (DIR is the build
# folder). The exit status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() { sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; }
seconds=30
only=""
build=build-fuzz
corpus_root=""
do_build=1
replay=build/bin
while [ $# -gt 0 ]; do
  case "$1" in
    --replay) replay=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --corpus) corpus_root=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *)
      [[ "$1" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: unknown argument '$1'" >&2; exit 2; }
      seconds=$1; shift ;;
  esac
done

picture_targets="picture picture_jpg picture_png picture_tga picture_bmp picture_gif picture_pcx picture_dds"
all_targets="pack sequence ase video subtitles nbody $picture_targets import"
targets=${only//,/ }
targets=${targets//pictures/$picture_targets}
[ -n "$targets" ] || targets=$all_targets
for t in $targets; do
  [[ " $all_targets " == *" $t "* ]] || { echo "fuzz.sh: no target '$t'" >&2; exit 2; }
done

if [ "$do_build" -eq 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPH_FUZZ=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target fuzzers >/dev/null
fi
build=$(cd "$build" && pwd)

# The sequence and scene targets spend much of their time in the sanitizer's allocator (every
# load copies an interpreter); a smaller quarantine of freed blocks keeps the run faster and its
# memory low, and still catches a use after free of anything freed recently.
# Every target runs with the allocation semantics of a normal build: a request the allocator
# cannot serve returns null (fuzz/AllocatorOptions.cpp makes it the default; said here too, so a
# custom ASAN_OPTIONS keeps it).
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}:allocator_may_return_null=1
# Leaks inside the libraries we read with (the import library leaks on many damaged files) are
# not ours: the tests' suppressions hold here too, so a run stops only on a leak of our code.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}

scratch=$(mktemp -d /tmp/zeph-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
[ -n "$corpus_root" ] || corpus_root=$scratch/corpus
mkdir -p "$corpus_root" "$build/findings"
corpus_root=$(cd "$corpus_root" && pwd)
ase_corpus=$root/../shared/corpus/ase

# seeds TARGET: copies the target's seed files into its corpus folder
seeds() {
  local t=$1 dir=$corpus_root/$1 f
  mkdir -p "$dir"
  local files=()
  case "$t" in
    pack) files=(tests/fixtures/pack/*.zul) ;;
    sequence) files=(tests/fixtures/sequence/*.txt content/qor.txt) ;;
    ase)
      files=(tests/fixtures/ase/*.ase tests/fixtures/fxplayer/*.ase tests/fixtures/asedump/*.ase)
      # The corpus exports below 64 kB (the large ones only slow every mutation down).
      if [ -d "$ase_corpus" ]; then
        while IFS= read -r f; do files+=("$f"); done < <(find "$ase_corpus" -maxdepth 1 -iname '*.ase' -size -64k)
      fi ;;
    nbody) files=(tests/fixtures/fxnbody/test* tests/fixtures/fxnbody/two_rings) ;;
    import) files=(tests/fixtures/aseimport/*.gltf tests/fixtures/aseimport/*.glb tests/fixtures/aseimport/*.obj) ;;
  esac
  [ -d "fuzz/seeds/$t" ] && files+=(fuzz/seeds/"$t"/*)
  for f in "${files[@]}"; do [ -f "$f" ] && cp "$f" "$dir/seed-$(basename "$f")"; done
  return 0
}

# max_len TARGET: the largest input the target is given. Scene inputs stop at 16 kB: a scene
# is parsed line by line, so a longer input adds lines of the same kinds, and at 64 kB the
# scene target ran about a quarter fewer inputs a second.
max_len() {
  case "$1" in
    picture*) echo 65536 ;;
    ase) echo 16384 ;;
    import) echo 16384 ;;
    pack) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

found_any=0
summary=()
for t in $targets; do
  program=$build/bin/fuzz_$t
  [ -x "$program" ] || { echo "fuzz.sh: $program is not built" >&2; exit 1; }
  seeds "$t"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  artifacts=$scratch/artifacts-$t
  mkdir -p "$artifacts"
  executions=0
  runs=0
  peak_rss=0
  start=$(date +%s)
  while :; do
    left=$((start + seconds - $(date +%s)))
    [ "$left" -gt 0 ] || break
    log=$scratch/$t-$runs.log
    rc=0
    "$program" "$corpus_root/$t" "${dict[@]}" -max_total_time="$left" -timeout="${ZEPH_FUZZ_TIMEOUT:-10}" -rss_limit_mb=1024 \
      -malloc_limit_mb=512 -max_len="$(max_len "$t")" -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" >"$log" 2>&1 || rc=$?
    runs=$((runs + 1))
    # Executions of this run: the final statistics, or the last progress line before a stop.
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    [ -n "$n" ] || n=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -1)
    executions=$((executions + ${n:-0}))
    r=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    [ -n "$r" ] && [ "$r" -gt "$peak_rss" ] && peak_rss=$r
    if [ "$rc" -ne 0 ]; then
      if [ -z "$(ls -A "$artifacts")" ]; then
        echo "fuzz.sh: fuzz_$t stopped (status $rc) without a finding:" >&2; tail -20 "$log" >&2
        found_any=1; break
      fi
      cp "$log" "$build/findings/$t-run$runs.log"
    fi
  done
  findings=0
  for a in "$artifacts"/*; do
    [ -f "$a" ] || continue
    findings=$((findings + 1))
    cp "$a" "$build/findings/$t-$(basename "$a")"
    echo "fuzz $t: finding $build/findings/$t-$(basename "$a")"
  done
  memcheck=""
  if [[ "$t" == picture_* ]] && [ -x "$replay/fuzz_replay_$t" ] && command -v valgrind >/dev/null; then
    mlog=$scratch/$t-memcheck.log
    if find "$corpus_root/$t" -type f -print0 | xargs -0 -n 400 valgrind -q --error-exitcode=99 \
        --log-file="$mlog.%p" "$replay/fuzz_replay_$t" >/dev/null 2>&1; then
      memcheck=", memcheck clean"
    else
      findings=$((findings + 1))
      cat "$mlog".* >"$build/findings/$t-memcheck.log" 2>/dev/null || true
      memcheck=", memcheck errors (findings/$t-memcheck.log)"
      echo "fuzz $t: memcheck errors in the corpus replay: $build/findings/$t-memcheck.log"
    fi
  fi
  [ "$findings" -eq 0 ] || found_any=1
  line=$(printf 'fuzz %-10s %12d executions in %5d s, %d finding(s), corpus %d inputs, peak RSS %d MB%s' "$t" \
    "$executions" "$(( $(date +%s) - start ))" "$findings" "$(find "$corpus_root/$t" -type f | wc -l)" "$peak_rss" \
    "$memcheck")
  echo "$line"
  summary+=("$line")
done
echo "--- summary"
printf '%s\n' "${summary[@]}"
exit "$found_any"

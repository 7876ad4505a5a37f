#!/bin/sh
# Runs every fuzz target at once for SECONDS seconds and says what each found.
#
#   fuzz/run.sh SECONDS
#
# Builds the targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (CXX names the compiler, default
# clang++, else clang++-14). Each target starts from its committed corpus
# (fuzz/corpus/NAME) and the reproducers (fuzz/regress/), grows a working
# corpus in build-fuzz/work/NAME, and keeps going after a finding; findings
# land in build-fuzz/findings/NAME/. FUZZ_CPUS (for instance 0-5) keeps the
# campaign on those processors; FUZZ_TARGETS (for instance "settings macros")
# runs only those targets. The targets' scratch folders go to
# FUZZ_TMPDIR, else /dev/shm when it is there (the registries sync every
# write, which a disk makes slow), else TMPDIR. At the end: per target the executions, the
# corpus, and each finding with its first oracle or sanitizer line.
set -eu
if [ $# -ne 1 ] || ! [ "$1" -gt 0 ] 2>/dev/null; then
  echo "usage: fuzz/run.sh SECONDS" >&2
  exit 2
fi
seconds=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-fuzz"

cxx=${CXX:-}
if [ -z "$cxx" ]; then
  for c in clang++ clang++-14; do
    if command -v "$c" >/dev/null 2>&1; then cxx=$c; break; fi
  done
fi
if [ -z "$cxx" ]; then
  echo "fuzz/run.sh needs clang with libFuzzer (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi

mkdir -p "$build"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-8}" >>"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; exit 1; }

if [ -n "${FUZZ_TMPDIR:-}" ]; then
  TMPDIR="$FUZZ_TMPDIR"
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
fi
# One folder for the run's scratch folders, removed at the end: the fuzzer
# kills its workers, which then leave theirs behind.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

targets=$(sed -n 's/^  "\([a-z_]*\) \(zorvik\|zova\).*/\1/p' "$here/CMakeLists.txt")
if [ -n "${FUZZ_TARGETS:-}" ]; then
  for t in $FUZZ_TARGETS; do
    case " $(echo $targets) " in
      *" $t "*) ;;
      *) echo "fuzz/run.sh: no target $t (the targets: $(echo $targets))" >&2; exit 2 ;;
    esac
  done
  targets=$FUZZ_TARGETS
fi
pin=""
if [ -n "${FUZZ_CPUS:-}" ]; then pin="taskset -c $FUZZ_CPUS"; fi

for t in $targets; do
  work="$build/work/$t"
  found="$build/findings/$t"
  mkdir -p "$work" "$found"
  # The run's own corpus grows from the committed one and the reproducers.
  for d in "$here/corpus/$t" "$here/regress/$t" "$here/regress"; do
    [ -d "$d" ] || continue
    find "$d" -maxdepth 1 -type f -exec cp {} "$work/" \;
  done
  (
    cd "$found"
    $pin "$build/$t" "$work" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$found/" >"$build/$t.log" 2>&1 || true
  ) &
done
wait

echo "target            executions  corpus  findings"
total=0
for t in $targets; do
  log="$build/$t.log"
  execs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
  corpus=$(find "$build/work/$t" -type f | wc -l)
  findings=$(find "$build/findings/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  total=$((total + findings))
  printf '%-17s %10s %7s %9s\n' "$t" "${execs:-0}" "$corpus" "$findings"
done
if [ "$total" -gt 0 ]; then
  echo
  echo "Findings (replay one with: build-fuzz/TARGET FILE):"
  for t in $targets; do
    for f in $(find "$build/findings/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | sort); do
      why=$("$build/$t" "$f" 2>&1 | grep -m 1 -E 'FUZZ ORACLE|ERROR: (Address|Undefined|Leak)|runtime error|libFuzzer: (timeout|out-of-memory)' || true)
      echo "  $t $(basename "$f"): ${why:-(replays clean)}"
    done
  done
fi

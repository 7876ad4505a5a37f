#!/bin/sh
# Proves that the copies cp932_literals makes for compilers without a CP932
# execution character set hold the same bytes as the sources do under g++:
# every source file of the programs and the fuzz targets, converted and
# compiled by g++ without -fexec-charset, gives the very object file that the
# original gives with -fexec-charset=CP932. Any text left unconverted, or
# converted to other bytes, or any other change, makes the objects differ.
#
# Usage: literal_bytes_test.sh CONVERTER SOURCE_ROOT WORK_DIR [CXX [GENERATED_DIR]]
# GENERATED_DIR holds the headers the build makes (the version), which the
# programs' entries include.
set -eu
converter=$1
root=$2
work=$3
cxx=${4:-g++}
generated=${5:-}

rm -rf "$work"
mkdir -p "$work/copy" "$work/objects"
cd "$root"
files=$(find assistant console addin platform tools fuzz tests/fuzz \
          \( -name '*.cc' -o -name '*.h' \) -type f 2>/dev/null | sort)
for f in $files; do
  mkdir -p "$work/copy/$(dirname "$f")"
  "$converter" "$f" "$work/copy/$f"
done

# One line per source: the command that compiles it both ways and compares.
flags="-std=c++20 -O0 -g0 -w -finput-charset=UTF-8 -I."
if [ -n "$generated" ]; then flags="$flags -I'$generated'"; fi
for f in $files; do
  case $f in *.cc) ;; *) continue ;; esac
  o=$(echo "$f" | tr / _)
  printf '%s\n' "cd '$root' && $cxx $flags -fexec-charset=CP932 -c '$f' -o '$work/objects/$o.orig' && cd '$work/copy' && $cxx $flags -c '$f' -o '$work/objects/$o.copy' && cmp '$work/objects/$o.orig' '$work/objects/$o.copy' || echo 'DIFFERS: $f'"
done > "$work/commands"
count=$(wc -l < "$work/commands")
tr '\n' '\0' < "$work/commands" | xargs -0 -P 8 -n 1 sh -c > "$work/log" 2>&1 || true
if grep -q 'DIFFERS' "$work/log"; then
  cat "$work/log"
  exit 1
fi
echo "$count sources: the converted copies compile to the same objects"

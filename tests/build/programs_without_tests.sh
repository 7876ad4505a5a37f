#!/bin/sh
# Configures the source tree as a machine without GoogleTest would (find
# for GTest disabled), in a scratch folder, and builds the programs: the
# configure must pass with its one-line notice and the build must be free
# of warnings.
#
#   programs_without_tests.sh SOURCE-DIR
set -eu
source=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-build.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! cmake -S "$source" -B "$scratch" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "FAIL: the configure without GoogleTest failed"
  exit 1
fi
if ! grep -q 'Tests left out' "$scratch/configure.log"; then
  cat "$scratch/configure.log"
  echo "FAIL: no notice that the tests are left out"
  exit 1
fi
if ! cmake --build "$scratch" -j4 --target zorvik zova zova-host >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log"
  echo "FAIL: the programs did not build"
  exit 1
fi
if grep -i 'warning' "$scratch/build.log"; then
  echo "FAIL: the build of the programs has warnings"
  exit 1
fi
for program in zorvik zova zova-host; do
  if [ -z "$(find "$scratch" -type f -name "$program" -perm -u+x)" ]; then
    echo "FAIL: $program was not built"
    exit 1
  fi
done
echo "configured without GoogleTest and built the programs"

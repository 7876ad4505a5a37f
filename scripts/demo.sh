#!/usr/bin/env bash
# Builds the programs (Release, in build/) and starts the reply assistant on
# a sample PC-VAN board log, in a scratch folder that holds a copy of
# examples/: the logs, the settings file, the HP registry, the editor batch
# and the file selector. Everything the run writes (the upload script, the
# handle registry) stays in that folder, which is named at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target zorvik

demo="$(mktemp -d "${TMPDIR:-/tmp}/zorvik-demo.XXXXXX")"
cp -R "$root/examples/." "$demo/"
chmod +x "$demo/zorvik_e" "$demo/QSEL"

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "The demo needs a terminal; the sample files are in $demo" >&2
  exit 1
fi

echo "Sample folder: $demo"
echo "Starting: zorvik pcvan_board.log 3 Zorvik.CFG  (the message at line 3)"
cd "$demo"
status=0
# The editor batch and the file selector are found in the sample folder.
PATH="$demo:$PATH" "$root/build/zorvik" pcvan_board.log 3 Zorvik.CFG || status=$?

echo
echo "zorvik ended with status $status."
echo "The files of the run (logs, upload scripts *.up, handle.dat, hglog.env) are in:"
echo "  $demo"

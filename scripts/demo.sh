#!/usr/bin/env bash
# Builds the programs (Release, in build/) and starts the reply assistant on
# a sample PC-VAN board message, in a scratch folder that holds a copy of
# examples/: the logs, the settings file, the HP registry, the editor batch
# and the file selector. Everything the run writes (the upload script, the
# handle registry) stays in that folder; at the end the script shows the
# upload script and names the folder.
#
#   scripts/demo.sh                      build, then run in the terminal
#   ZORVIK=/path/to/zorvik scripts/demo.sh   run that program, build nothing
#
# The scratch folder is made in $TMPDIR (else /tmp). Without a terminal the
# keys are read from standard input, one at a time as zorvik reads them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -n "${ZORVIK:-}" ]; then
  zorvik=$ZORVIK
else
  missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v make >/dev/null 2>&1 || missing+=(make)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "The demo builds the programs first and needs: ${missing[*]}" >&2
    echo "On Debian or Ubuntu: sudo apt-get install -y cmake g++ make" >&2
    exit 1
  fi
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF >/dev/null
  cmake --build "$root/build" -j"$(nproc)" --target zorvik zova zova-host
  zorvik=$root/build/zorvik
fi

demo="$(mktemp -d "${TMPDIR:-/tmp}/zorvik-demo.XXXXXX")"
cp -R "$root/examples/." "$demo/"
chmod +x "$demo/zorvik_e" "$demo/QSEL"

# What the terminal shows is UTF-8 unless the locale says otherwise.
charmap=$(locale charmap 2>/dev/null || true)
case $charmap in
'' | ANSI_X3.4-1968 | ASCII | US-ASCII | POSIX) charmap=UTF-8 ;;
esac

echo "Sample folder: $demo"
echo "Starting: zorvik pcvan_board.log 3 Zorvik.CFG   (its header is line 3)"
if [ -t 0 ]; then
  cat <<EOF

  At "タイトル入力>" type a title, or press F1 and F3 for "Re#0120>ゲームの話",
  then Enter. At the menu, Enter takes the default [3:Res]. At ">" add a
  line to the body, Enter. Then your editor opens the upload script and the
  log: \$VISUAL, else \$EDITOR, else vim, nvim, vi, nano, emacs or mg
  (for instance: EDITOR=nano scripts/demo.sh). Save and leave it to finish.

EOF
  printf 'Press Enter to start. '
  read -r _ || true
else
  echo "(No terminal: the keys are read from standard input.)"
fi

cd "$demo"
status=0
# The editor batch and the file selector are found in the sample folder.
PATH="$demo:$PATH" "$zorvik" pcvan_board.log 3 Zorvik.CFG || status=$?

echo
echo "zorvik ended with status $status."
for script in "$demo"/*.up; do
  [ -f "$script" ] || continue
  echo "The upload script ${script##*/}, shown in $charmap (on disk: Shift-JIS, CR LF):"
  iconv -f CP932 -t "$charmap" <"$script" | tr -d '\r' | sed 's/^/  | /' || true
done
echo "The files of the run (logs, upload scripts *.up, handle.dat, hglog.env) are in:"
echo "  $demo"

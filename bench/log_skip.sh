#!/bin/bash
# How long zorvik takes to skip to a cursor line at the end of a large log,
# against `dd bs=64k` and `cat` reading the same file. Not a test.
#
#   bench/log_skip.sh [zorvik binary] [least size of the log in MiB]
#       (defaults: build/zorvik, 1024)
#
# The log is a PC-VAN board message repeated, in Shift-JIS with CR LF, and at
# its end one more header with a few lines under it; zorvik is started with
# the cursor on that header, keys from a script and the screen to /dev/null,
# so it identifies the message and then runs into the end of its input. It
# runs twice: as most settings have it, and with CC, which has the skip
# count the CR bytes too. All run on a warm cache (the log in memory), best
# of five runs each, taken in turns; the ratios are zorvik's time over dd's.
# Aim: at most 1.1 x. A run on a log of one message shows what a run costs
# besides the skip (the settings, the screen, the handle registry).
# Everything is made in a scratch folder that is removed at the end.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
zorvik=${1:-$here/build/zorvik}
size_mib=${2:-1024}
if [ ! -x "$zorvik" ]; then
  echo "no program at $zorvik; build the target zorvik first" >&2
  exit 1
fi
zorvik=$(cd "$(dirname "$zorvik")" && pwd)/$(basename "$zorvik")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik_log_skip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# UTF-8 text here, Shift-JIS with CR LF in the log.
to_log() { iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; }

to_log > message <<'TEXT'
#0120/0000  SIG.GAME    94/03/05 09:00
発言者    : PCV01234  はなこ
Re#0119>ゲームの話　続き  はなこ
ゲームの話の続きです. 昨日の続きを書きます. 長い行もあります, 八十バイトを超える行は二つの塊に分かれます.
短い行.

TEXT
to_log > tail <<'TEXT'
#9999/0000  SIG.LAST    94/03/05 23:59
発言者    : PCV05678  たろう
Re#9998>最後の話  たろう
最後の本文です.
TEXT

# A block of whole messages, 1 MiB or more, repeated to at least size_mib MiB.
cp message block
while [ "$(stat -c %s block)" -lt 1048576 ]; do cat block block > block2; mv block2 block; done
block_bytes=$(stat -c %s block)
blocks=$(( (size_mib * 1048576 + block_bytes - 1) / block_bytes ))
for _ in $(seq "$blocks"); do cat block; done > message.log
cat tail >> message.log
rm block

tail_lines=$(wc -l < tail)
total_lines=$(wc -l < message.log)
cursor=$((total_lines - tail_lines + 1))

to_log > zorvik.cfg <<'TEXT'
.ID PCV00001
.HD handle.dat
.HE hglog.env
TEXT
{ cat zorvik.cfg; printf '.CC\r\n'; } > zorvik_cc.cfg

# The title, Enter, then choice 9 (cancel) in the reply-mode menu.
printf 'bench\r9\r' > keys

run_zorvik() { "$zorvik" message.log "$cursor" zorvik.cfg < keys > /dev/null 2>&1 || true; }
run_zorvik_cc() { "$zorvik" message.log "$cursor" zorvik_cc.cfg < keys > /dev/null 2>&1 || true; }
run_zorvik_small() { "$zorvik" tail 1 zorvik.cfg < keys > /dev/null 2>&1 || true; }
run_dd() { dd if=message.log of=/dev/null bs=64k 2> /dev/null; }
run_cat() { cat message.log > /dev/null; }

# The fastest of five runs of each command named, taken in turns so that
# a busy moment of the machine falls on all of them alike: "name seconds"
# lines.
best_of_five() {
  local name start end t
  declare -A best=()
  for _ in 1 2 3 4 5; do
    for name in "$@"; do
      start=$(date +%s.%N)
      "$name"
      end=$(date +%s.%N)
      t=$(echo "$end - $start" | bc -l)
      if [ -z "${best[$name]:-}" ] || [ "$(echo "$t < ${best[$name]}" | bc -l)" = 1 ]; then best[$name]=$t; fi
    done
  done
  for name in "$@"; do echo "$name ${best[$name]}"; done
}

# Warm-up runs; the first screen is kept to see that the last header was shown.
cat message.log > /dev/null
run_dd
LANG=C.UTF-8 "$zorvik" message.log "$cursor" zorvik.cfg < keys > screen 2>&1 || true
if ! grep -q 'SIG.LAST' screen; then
  echo "warning: zorvik did not show the last message; the time below is not the skip's" >&2
fi

times=$(best_of_five run_dd run_cat run_zorvik run_zorvik_cc run_zorvik_small)
time_of() { echo "$times" | awk -v n="$1" '$1 == n { print $2 }'; }
t_dd=$(time_of run_dd)
t_cat=$(time_of run_cat)
t_zorvik=$(time_of run_zorvik)
t_zorvik_cc=$(time_of run_zorvik_cc)
t_zorvik_small=$(time_of run_zorvik_small)
bytes=$(stat -c %s message.log)
ratio() { echo "$1 / $t_dd" | bc -l; }
printf 'log:        %d bytes, %d lines, cursor on line %d\n' "$bytes" "$total_lines" "$cursor"
printf 'dd bs=64k:  %.3f s\n' "$t_dd"
printf 'cat:        %.3f s   %.2f x dd\n' "$t_cat" "$(ratio "$t_cat")"
printf 'zorvik:     %.3f s   %.2f x dd   (aim <= 1.1 x)\n' "$t_zorvik" "$(ratio "$t_zorvik")"
printf 'zorvik CC:  %.3f s   %.2f x dd   (the CR bytes counted too)\n' "$t_zorvik_cc" "$(ratio "$t_zorvik_cc")"
printf 'zorvik on a log of one message: %.3f s (what a run costs besides the skip)\n' "$t_zorvik_small"

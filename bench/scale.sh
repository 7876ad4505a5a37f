#!/bin/sh
# How zorvik's file work grows with the size of its folder and registries,
# each figure beside a reference command doing the same file work. Not a test.
#
#   bench/scale.sh [zorvik binary] [runs] [parts]
#       (defaults: build/zorvik, 5, "reply tidy handle hp memory")
#
# - reply: a whole scripted board reply (title, Enter for the board, the
#   editor, the tidy) in a folder of 10,000 scripts GAME1.up ...
#   GAME10000.up, against `ls -f` of that folder plus the same reply in a
#   folder without scripts. Aim: at most 3 x.
# - tidy: 10,000 upload scripts GAME1.up ... GAME10000.up, GAME5000.up
#   emptied, zorvik in edit mode (the tidy deletes it and renames the 5,000
#   above it down by one), against `ls -f` of the folder plus the same
#   deletion and renames by a plain perl loop. Aim: at most 3 x.
# - handle: a handle registry of 1 M lines with the sender on the last line
#   (zorvik reads it, finds the sender, writes the new one and syncs it),
#   against `cp` of the file and `sync -f`. Aim: at most 2 x.
# - hp: an HP registry of 1 M lines with the board on the last line (zorvik
#   in edit mode looks the board up twice), against `grep -c` of the board
#   name. Aim: at most 5 x.
# - memory: zorvik's peak resident size with 10-line and 1 M-line
#   registries. Aim: at most 1 MiB more.
#
# Times are medians of `runs` runs, zorvik and its reference taken in turns
# on a warm cache; every run starts from a fresh copy of its files, made
# outside the timing. Everything is made in a scratch folder that is removed
# at the end. Release builds only give figures worth comparing.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
zorvik=${1:-$here/build/zorvik}
runs=${2:-5}
parts=${3:-reply tidy handle hp memory}
if [ ! -x "$zorvik" ]; then
  echo "no program at $zorvik; build the target zorvik first" >&2
  exit 1
fi
zorvik=$(cd "$(dirname "$zorvik")" && pwd)/$(basename "$zorvik")
for tool in perl iconv /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "this needs $tool" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik_scale.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# UTF-8 text here, Shift-JIS with CR LF in the files.
to_sjis() { iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; }

to_sjis > board.log <<'TEXT'
PC-VAN ログ  94/03/05

#0120/0000  SIG.GAME    94/03/05 09:00
送信者ＩＤ：PCV01234  たなか
ゲームの話  たなか
今度の会合ではゲームの話をしましょう.
TEXT
# The editor is `true`: the run goes straight from the editor to the tidy.
to_sjis > zorvik.cfg <<'TEXT'
.ID PCV00000
.UD ""
.UE .up
.HE hglog.env
.HD handle.dat
.VE true
TEXT
printf 'GAME.UP\t"SIG.GAME"\r\n' > hglog.small
printf 'PCV05678 すずき\r\n' | iconv -f UTF-8 -t CP932 > handle.small

# Registries of 1 M lines and of 10 lines, the sender and the board last.
perl -e 'binmode STDOUT; for my $i (1 .. $ARGV[0] - 1) { printf "NIF%06d \x82\xcd\x82\xc8\x82\xb1%d\r\n", $i, $i }
         print "PCV01234 \x82\xbd\x82\xc8\x82\xa9\r\n"' 1000000 > handle.big
perl -e 'binmode STDOUT; for my $i (1 .. $ARGV[0] - 1) { printf "B%06d.UP\t\"BOARD.%06d\"\r\n", $i, $i }
         print "GAME.UP\t\"SIG.GAME\"\r\n"' 1000000 > hglog.big
perl -e 'binmode STDOUT; for my $i (1 .. 9) { printf "NIF%06d \x82\xcd\x82\xc8\x82\xb1%d\r\n", $i, $i }
         print "PCV01234 \x82\xbd\x82\xc8\x82\xa9\r\n"' > handle.ten
perl -e 'binmode STDOUT; for my $i (1 .. 9) { printf "B%06d.UP\t\"BOARD.%06d\"\r\n", $i, $i }
         print "GAME.UP\t\"SIG.GAME\"\r\n"' > hglog.ten

# Keys: a title, then Enter (the board reply), 0 (edit only) or 9 (cancel)
# in the reply-mode menu.
printf 'b\r\r' > keys.reply
printf 'b\r0\r' > keys.edit
printf 'b\r9\r' > keys.cancel

# A run folder with the given registries (and, for the tidy, the scripts).
make_run() {  # make_run HANDLE HP SCRIPTS [EMPTIED]
  rm -rf run && mkdir run
  cp board.log zorvik.cfg run/
  cp "$1" run/handle.dat
  cp "$2" run/hglog.env
  if [ "$3" -gt 0 ]; then
    (cd run && perl -e 'for my $i (1 .. $ARGV[0]) { open my $f, ">", "GAME$i.up" or die;
                        print $f ($i == $ARGV[1] ? "" : "b\r\n"); close $f }' "$3" "${4:-0}")
  fi
}

zorvik_in_run() {  # zorvik_in_run KEYS
  (cd run && "$zorvik" board.log 3 zorvik.cfg < "../$1" > ../screen 2>&1) || true
}

now() { date +%s.%N; }
# Seconds since $1.
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# Runs setup, then times zorvik; then setup again and times the reference.
# Prints the two medians.
compare() {  # compare SETUP ZORVIK REFERENCE
  zt="" rt=""
  for _ in $(seq "$runs"); do
    $1; sync; t=$(now); $2; zt="$zt $(since "$t")"
    $1; sync; t=$(now); $3; rt="$rt $(since "$t")"
  done
  echo "$(echo "$zt" | median) $(echo "$rt" | median)"
}

report() {  # report NAME ZORVIK REFERENCE-NAME REFERENCE AIM
  printf '%-8s zorvik %8.3f s   %-26s %8.3f s   ratio %6s x   (aim <= %s x)\n' \
    "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")" "$5"
}

wanted() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }

# ---- reply ----
# The reference's folder of scripts stays apart from the run folder, which
# it leaves without scripts.
setup_reply() { make_run handle.small hglog.small 10000; }
setup_reply_ref() {
  make_run handle.small hglog.small 10000 && rm -rf listed && mv run listed
  make_run handle.small hglog.small 0
}
run_reply() { zorvik_in_run keys.reply; }
ref_reply() { ls -f listed > /dev/null; zorvik_in_run keys.reply; }
if wanted reply; then
setup_reply; run_reply
if [ ! -f run/GAME10001.up ] || [ -n "$(find run -name 'GAME*.up' -size -2c)" ]; then
  echo "warning: the reply did not leave GAME10001.up beside the 10,000 scripts" >&2
fi
zt="" rt=""
for _ in $(seq "$runs"); do
  setup_reply; sync; t=$(now); run_reply; zt="$zt $(since "$t")"
  setup_reply_ref; sync; t=$(now); ref_reply; rt="$rt $(since "$t")"
done
report reply "$(echo "$zt" | median)" "ls -f + reply, no scripts" "$(echo "$rt" | median)" 3
rm -rf listed
fi

# ---- tidy ----
setup_tidy() { make_run handle.small hglog.small 10000 5000; }
run_tidy() { zorvik_in_run keys.edit; }
ref_tidy() {
  ls -f run > /dev/null
  (cd run && perl -e 'my $n = $ARGV[0]; my $gap = int($n / 2); unlink "GAME$gap.up" or die;
                      for my $i ($gap + 1 .. $n) { rename "GAME$i.up", "GAME" . ($i - 1) . ".up" or die }' 10000)
}
if wanted tidy; then
setup_tidy; run_tidy
renames=$(grep -c 'complete\.' screen || true)
last=$(ls run | grep -c '^GAME[0-9]*\.up$' || true)
if [ "$renames" != 5000 ] || [ "$last" != 9999 ]; then
  echo "warning: the tidy made $renames renames and left $last scripts (5000 and 9999 expected)" >&2
fi
set -- $(compare setup_tidy run_tidy ref_tidy)
report tidy "$1" "ls -f + perl renames" "$2" 3
fi

# ---- handle registry ----
setup_handle() { make_run handle.big hglog.small 0; }
run_handle() { zorvik_in_run keys.cancel; }
ref_handle() { cp run/handle.dat run/handle.copy && sync -f run/handle.copy; }
if wanted handle; then
setup_handle; run_handle
if [ "$(head -c 9 run/handle.dat)" != "PCV01234 " ] || ! cmp -s handle.big run/handle.bak; then
  echo "warning: the sender did not move to the top of the handle registry" >&2
fi
set -- $(compare setup_handle run_handle ref_handle)
report handle "$1" "cp + sync -f" "$2" 2
fi

# ---- HP registry ----
setup_hp() { make_run handle.small hglog.big 0; }
run_hp() { zorvik_in_run keys.edit; }
ref_hp() { grep -c SIG.GAME run/hglog.env > /dev/null; }
if wanted hp; then
setup_hp; run_hp
if grep -q 'に登録されていません' screen; then
  echo "warning: zorvik did not find the board in the HP registry" >&2
fi
set -- $(compare setup_hp run_hp ref_hp)
report hp "$1" "grep -c" "$2" 5
fi

# ---- peak memory ----
peak_kib() {  # peak_kib HANDLE HP KEYS
  make_run "$1" "$2" 0
  (cd run && /usr/bin/time -f %M -o ../peak "$zorvik" board.log 3 zorvik.cfg < "../$3" > /dev/null 2>&1) || true
  tail -n 1 peak
}
if wanted memory; then
small_handle=$(peak_kib handle.ten hglog.small keys.cancel)
large_handle=$(peak_kib handle.big hglog.small keys.cancel)
small_hp=$(peak_kib handle.small hglog.ten keys.edit)
large_hp=$(peak_kib handle.small hglog.big keys.edit)
printf 'memory   handle registry: %6d KiB at 10 lines, %6d KiB at 1 M lines, %+6d KiB   (aim <= +1024 KiB)\n' \
  "$small_handle" "$large_handle" $((large_handle - small_handle))
printf 'memory   HP registry:     %6d KiB at 10 lines, %6d KiB at 1 M lines, %+6d KiB   (aim <= +1024 KiB)\n' \
  "$small_hp" "$large_hp" $((large_hp - small_hp))
fi
printf 'files    handle.dat %d bytes, hglog.env %d bytes; %d runs each\n' \
  "$(stat -c %s handle.big)" "$(stat -c %s hglog.big)" "$runs"

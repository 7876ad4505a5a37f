#!/bin/sh
# Writes the seed corpora of the fuzz targets into fuzz/corpus/ from the
# examples: a few small inputs per target in the form its source describes.
# Run it again after changing an input format; the corpora are committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ex="$here/../examples"
c="$here/corpus"
sep() { printf '\036\036'; }
seed() { mkdir -p "$c/$1"; cat > "$c/$1/$2"; }

# log_analysis: cursor line [blank height], separator, the log.
for f in pcvan_board:3 pcvan_mail:1 pcvan_gateway:1 nifty_forum:1 nifty_mail:1 nifty_numbered:2; do
  name=${f%%:*}; line=${f##*:}
  { printf '%s' "$line"; sep; cat "$ex/$name.log"; } | seed log_analysis "$name"
done
{ printf '9 20'; sep; cat "$ex/pcvan_board.log"; } | seed log_analysis pcvan_board_low

# header_title: kind (0 VAN mail, 1 VAN board, 2 gateway, 3 NIF mail, 4 NIF
# forum, 5 NIF numbered), the title, separator, the lines under the header.
{ printf '\001'; tail -n +5 "$ex/pcvan_board.log" | head -n 1; sep; tail -n +4 "$ex/pcvan_board.log"; } | seed header_title pcvan_board
{ printf '\000Re#3>TITLE  HANDLE'; sep; tail -n +2 "$ex/pcvan_mail.log"; } | seed header_title pcvan_mail
{ printf '\002RE:12 x'; sep; tail -n +3 "$ex/pcvan_gateway.log"; } | seed header_title pcvan_gateway
{ printf '\003'; sep; tail -n +2 "$ex/nifty_mail.log"; } | seed header_title nifty_mail
{ printf '\004'; sep; tail -n +2 "$ex/nifty_forum.log"; } | seed header_title nifty_forum

# macros: the user's text, then msg_number and the four title parts.
{ printf 'Re#N>'; sep; printf '#0120'; sep; printf 'Re#0119>TITLE  HANDLE'; sep; printf 'Re#0119>'; sep; printf 'TITLE'; sep; printf 'HANDLE'; } | seed macros fkeys
{ printf '#T3\202\263\202\361 #Y/#M/#D #h:#m:#s #A #W #\326 100#%%'; sep; printf '045'; sep; sep; sep; sep; printf '\202\275\202\310\202\251'; } | seed macros dates
{ printf '#T0 %%HOME%% %%%%'; sep; printf '#1'; sep; printf '%%PATH%%'; } | seed macros percent

# settings: the example settings file and a few odd lines.
seed settings example < "$ex/Zorvik.CFG"
printf '.hm 25\r\n.Hw 98\r\n.UD "C:\\MY UP\\" ; x\r\n.TI 100%%%%\r\n.ID ABCDEFGHIJ\r\n.SKL nif.res\r\n.XYZ 1\r\n.\r\n' | seed settings lines

# handle_registry: flags (1 HL, 2 handle, 4 no registry), ID, handle, registry.
{ printf '\002PCV01234'; sep; printf '\202\275\202\310\202\251'; sep; printf 'PCV05678 \202\267\202\270\202\253\r\nPCV01234 \202\275\202\310\202\251\r\nGCA00001\r\n'; } | seed handle_registry known
{ printf '\002PCV09999'; sep; printf 'NEW'; sep; printf 'PCV05678 a\r\nPCV01234 b\r\n'; } | seed handle_registry new
{ printf '\003PCV09999'; sep; printf 'NEW'; sep; printf 'x\tPCV05678\r\n'; } | seed handle_registry name_first
{ printf '\006PCV09999'; sep; printf 'NEW'; sep; } | seed handle_registry fresh
{ printf '\000PCV05678'; sep; sep; printf 'PCV05678\r\nlast line without end'; } | seed handle_registry no_handle

# hp_registry: service (0 PC-VAN, 1 NIFTY-Serve), board, registry, keys.
{ printf '\000SIG.GAME'; sep; cat "$ex/hglog.env"; sep; } | seed hp_registry known
{ printf '\000SIG.NEW'; sep; cat "$ex/hglog.env"; sep; printf '\rNEWB\rn'; } | seed hp_registry register
{ printf '\001FNEW'; sep; printf 'X.UP\t"FX"'; sep; printf 'y\r\rn'; } | seed hp_registry nifty_dmy
{ printf '\000SIG.NEW'; sep; sep; printf 'n'; } | seed hp_registry declined

# line_editor: keyboard (bit 0 PC-98), capacity, initial text, F1-F12 (one
# a line), the keys. DOS/V: 00h 4Bh left, 4Dh right, 52h Ins, 53h Del, 3Bh F1.
{ printf '\000\050Re:'; sep; printf 'Re#0120>\n#T2\n\202\240\n'; sep; printf 'ab\000\073\000\113\000\113\010\202\240\000\122xy\000\123\000\115\r'; } | seed line_editor dosv
{ printf '\001\012\202\240\202\242'; sep; printf 'F1\n\202\244\202\246\202\250\202\252\n'; sep; printf '\033S\033K\033P\202\254c\033D\033M\033T\010\r'; } | seed line_editor pc98
{ printf '\000\004'; sep; sep; printf '\202\240\202\242\202\244xyz\r'; } | seed line_editor full

# whole_reply: console (bit 0 DOS/V) and the cursor line, the log, the keys.
for f in pcvan_board:3 pcvan_mail:1 pcvan_gateway:1 nifty_forum:1 nifty_mail:1 nifty_numbered:2; do
  name=${f%%:*}; line=${f##*:}
  { printf '\000%s' "$line"; sep; cat "$ex/$name.log"; sep; printf 't\r\r\rGAME\rn\rx\r\r'; } | seed whole_reply "$name"
done
{ printf '\0013'; sep; cat "$ex/pcvan_board.log"; sep; printf '\000\073\000\075x\r\r\000\073\r'; } | seed whole_reply pcvan_board_dosv
{ printf '\0001'; sep; printf '#0042 \216\363\220\115\203\201\201\133\203\213   94/03/05   \224\255\220\115\201\106C:\\DATA\\A.LZH\r\n94/03/05\r\n        PCV01234 x\r\n\r\n'; sep; printf 't\r2\r\r'; } | seed whole_reply bmail

# addin_settings: the example file and odd lines.
seed addin_settings example < "$ex/ZOVA.CFG"
printf ".QPF 12 'ABC'\r\n.QPC '> '\r\n.mode 1\r\n .QPF 3\r\n.XX\r\n.QPC '\201t\201t\201t\201t\201t'\r\n" | seed addin_settings lines

# addin_frames: end (even: the host's end receives, odd: the add-in runs),
# then the frames. An answer: 'A', 0, AX BX CX DX ES, count (words, low first).
{ printf '\000I\041\312\040\001\001\114\105\000\000\000\000\003\000abc'; printf 'R\000\000\000\000\000\004\000\000\000\000\000\000\000'; } | seed addin_frames host
{ printf '\001'; printf 'A\000\114\105\001\001\000\000\000\000\000\000\000\000'; i=0; while [ $i -lt 12 ]; do printf 'A\000\000\000\003\000\000\000\000\000\000\000\000\000'; i=$((i+1)); done; } | seed addin_frames addin_start
{ printf '\001'; printf 'A\000\000\000\000\000\000\000\000\000\000\000\000\000'; } | seed addin_frames absent

# key_decoder: parts of a command byte (bit 0 PC-98 and bit 1 script in the
# first; 4 query, 8 expire, 16 answer) and terminal bytes.
{ printf '\000\033[A\033[B\033OP\033[11~\033[24~\033[2~\033[3~\177'; sep; printf '\010\343\201\202\343\201'; sep; printf '\004\033[12;40R'; sep; printf '\020\033[5'; } | seed key_decoder ibm
{ printf '\003\033[D\033[C\033OQ\033[H\033[F\n\r\n'; sep; printf '\010\033'; } | seed key_decoder pc98_script

# encoding: direction and room (bit 0: from the system), then the text.
{ printf '\376'; cat "$ex/letter.txt"; } | seed encoding sjis
{ printf '\377'; iconv -f CP932 -t UTF-8 < "$ex/letter.txt"; } | seed encoding utf8
printf '\002\201\201\377\240\202' | seed encoding bad

// Sample logs that several end-to-end tests reply to, in the form the
// scratch folder's write_dos puts on disk (LF here, CR LF there).
#pragma once

namespace e2e {

// PC-VAN board, two messages: the second (line 8, from PCV05678) answers the
// first; the board is SIG.GAME.
constexpr const char* kVanBoardLog =
    "PC-VAN ログ  94/03/05\n"
    "\n"
    "#0120/0000  SIG.GAME    94/03/05 09:00\n"
    "送信者ＩＤ：PCV01234  たなか\n"
    "ゲームの話  たなか\n"
    "今度の会合ではゲームの話をしましょう.\n"
    "\n"
    "#0121/0120  SIG.GAME    94/03/05 09:01\n"
    "送信者ＩＤ：PCV05678  すずき\n"
    "Re#0120>ゲームの話  すずき\n"
    "パズルが好きです.\n";

}  // namespace e2e

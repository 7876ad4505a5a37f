// The double-byte character set as DOS knows it: the lead-byte table (INT 21h
// 6300h, for Shift-JIS 81h-9Fh and E0h-FCh), the control bytes, and bounded
// copies that never split a two-byte character. The routines are pure code
// and live in term/sjis.h; the programs reach them through this header.
#pragma once

#include "platform/term/sjis.h"

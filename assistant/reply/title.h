// The reply title and the reply-mode menu.
#pragma once

// The reply title's width, the NUL included.
constexpr int TITLE_BUFFER_SIZE = 81;

// Fills `title` (TITLE_BUFFER_SIZE bytes) and sets the reply mode in MessageInfo.kind.
void enter_title(char* title);

// The reply-mode menu; `typed` is the typed title's length (1 when the menu
// comes first), `width` the title width, changed for a PC-VAN mail choice.
void choose_reply_mode(int typed, unsigned char* width);

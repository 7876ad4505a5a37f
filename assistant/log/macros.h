// The text macros: date, time, message number and title parts in prepared texts.
#pragma once

// Room for an expanded text: 80 bytes and NUL.
constexpr int MACRO_TEXT_SIZE = 81;

// Replaces the "#" macros in `text` and then its environment references, in
// place. `text` must hold MACRO_TEXT_SIZE bytes; the result is cut at the last
// whole character within 80 bytes. Text taken from the message never starts
// an environment reference.
void expand_macros(char* text);

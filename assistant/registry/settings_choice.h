// The choice of an alternate settings file for the board.
#pragma once

#include <cstddef>

// Offers the board's alternate settings files and reads the chosen one on top.
void choose_settings();
// The name of alternate n (1 to 9) into buf of cap bytes.
void alt_settings_name(char* buf, size_t cap, int n);

// Checks of the assistant's records that several fuzz targets make.
#pragma once

#include <cstddef>

// Fails when the text runs past its width or, when `whole` (its source held
// no split character), ends inside a two-byte character.
void check_text(const char* what, const char* field, size_t width, bool whole = true);

// Every text of MessageInfo within its width, counts and codes in range.
void check_message_record();

// Bytes as hex pairs ("1b 5b 41 "), so that a failed comparison shows control bytes.
#pragma once

#include <cstdio>
#include <string>

inline std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02x ", c);
    out += b;
  }
  return out;
}

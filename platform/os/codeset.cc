// iconv, the locale's codeset and wcwidth, through the system-call table.
#include "platform/os/codeset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cerrno>

#include "platform/os/syscall.h"

namespace {

// iconv's own "no conversion".
const iconv_t NO_ICONV = reinterpret_cast<iconv_t>(-1);

iconv_t handle(OsConverter* c) { return c == nullptr ? NO_ICONV : reinterpret_cast<iconv_t>(c); }

// A locale with UTF-8 character types, for wcwidth; looked for once.
locale_t utf8_locale() {
  static bool tried = false;
  static locale_t found = nullptr;
  // The flag is set before the search, so a failed search is not repeated either; a locale once
  // found is kept and never freed.
  if (!tried) {
    tried = true;
    static const char* const names[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8", nullptr};
    for (const char* const* name = names; *name != nullptr && !found; ++name)
      found = newlocale(LC_CTYPE_MASK, *name, nullptr);
  }
  return found;
}

}  // namespace

OsConverter* os_converter_open(const char* to_codeset, const char* from_codeset) {
  iconv_t cd = sys_iconv_open(to_codeset, from_codeset);
  return cd == NO_ICONV ? nullptr : reinterpret_cast<OsConverter*>(cd);
}

void os_converter_close(OsConverter* c) {
  if (c != nullptr) sys_iconv_close(handle(c));
}

int os_convert(OsConverter* c, const char* in, size_t n, char* out, size_t cap, size_t* written) {
  *written = 0;
  if (c == nullptr) return EILSEQ;
  iconv_t cd = handle(c);
  // The descriptor keeps its shift state between calls, so an earlier conversion must not leak
  // into this one.
  sys_iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inp = const_cast<char*>(in);
  size_t in_left = n;
  char* outp = out;
  size_t out_left = cap;
  size_t r = sys_iconv(cd, &inp, &in_left, &outp, &out_left);
  // A result other than -1 counts irreversible conversions and is no failure.
  int error = r == static_cast<size_t>(-1) ? errno : 0;
  if (error == 0 && in_left != 0) error = EINVAL;
  if (error == 0) {
    // Close a stateful encoding's shift sequence.
    if (sys_iconv(cd, nullptr, nullptr, &outp, &out_left) == static_cast<size_t>(-1)) error = errno;
  }
  sys_iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  // On failure the count stays 0, though out may already hold part of the result.
  if (error == 0) *written = static_cast<size_t>(outp - out);
  return error;
}

const char* os_locale_codeset() {
  // Must come first, since nl_langinfo reads the current locale; it changes LC_CTYPE for the whole
  // process.
  sys_setlocale(LC_CTYPE, "");
  return sys_nl_langinfo(CODESET);
}

int os_utf8_width(long code_point) {
  locale_t loc = utf8_locale();
  if (code_point < 0 || loc == nullptr) return -1;
  // uselocale switches the calling thread only, so the global locale stays as it is; the previous
  // one must be put back before returning.
  locale_t previous = uselocale(loc);
  // wcwidth gives 0 for a combining character, 2 for a wide one and -1 for one that does not
  // print.
  int width = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  return width;
}

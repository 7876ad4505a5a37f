// Literals that are easy to convert wrongly: text right after an escape or
// before a hex digit, digit separators, raw, wide and UTF-8 literals, quotes
// inside comments. Compiled both ways by literal_bytes_test.sh.
#include <cstddef>

// A quote in a comment: don't, "x
/* and here: 'y, "あ */
extern const char after_hex[] = "\x41あ";
extern const char before_digit[] = "あ7F";
extern const char before_letter[] = "》ABC";
extern const char mixed[] = "a\tいう\"え\\お\n";
extern const char spliced[] = "か\
き";
extern const char pasted[] = "く" "ABC" "け";
extern const char raw_text[] = R"x(こ"さ\)x";
extern const char raw_ascii[] = R"(plain "quoted")";
extern const char8_t utf8_text[] = u8"し";
extern const wchar_t wide_text[] = L"す";
extern const char16_t utf16_text[] = u"せ";
extern const long separated = 1'000'000;
extern const char quote_char = '\'';
extern const char katakana[] = "ﾍﾟｰｽﾄ";
extern const int multichar = 'あ';
extern const std::size_t size_of_text = sizeof "そ";

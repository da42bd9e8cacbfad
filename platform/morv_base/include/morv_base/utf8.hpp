#pragma once
// Lossy UTF-8 for display, JSON and accessibility text: every invalid sequence becomes one
// U+FFFD (the maximal-subpart rule of Unicode, as most decoders do).
#include <string>
#include <string_view>

namespace morv_base {

bool is_valid_utf8(std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);
// Number of Unicode scalar values in valid UTF-8 text.
size_t utf8_length(std::string_view text);
// The first `count` scalar values of valid UTF-8 text.
std::string utf8_prefix(std::string_view text, size_t count);
// The text without Unicode white space (tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at either end. Trimming
// stops at a byte sequence that does not decode.
std::string_view trim_unicode_white_space(std::string_view text);

} // namespace morv_base

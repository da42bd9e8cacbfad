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

} // namespace morv_base

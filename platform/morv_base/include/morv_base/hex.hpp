#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv_base {

// The value of one hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);
// The bytes of percent-encoded text (escapes in either case); none when a '%' is not followed by
// two hexadecimal digits.
std::optional<std::string> percent_decode(std::string_view text);
// Lower-case hexadecimal text of bytes.
std::string to_hex(std::span<const uint8_t> bytes);
// Bytes of hexadecimal text (either case); none on odd length or a non-hex digit.
std::optional<std::vector<uint8_t>> from_hex(std::string_view text);

} // namespace morv_base

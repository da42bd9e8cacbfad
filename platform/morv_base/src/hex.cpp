/*
 * Converts bytes to lowercase hex text and back, and decodes percent escapes, with hex_digit_value
 * as the one digit parser both decoders share. Each decoder gives nullopt at the first malformed
 * input, never a partial result.
 */
#include <morv_base/hex.hpp>

namespace morv_base {

std::string to_hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high nibble comes first, so 0xA7 gives "a7".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    // Odd lengths were rejected above, so each output byte takes exactly two characters, and ""
    // gives an empty vector.
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = hex_digit_value(text[2 * i]);
        int lo = hex_digit_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // For "3F": hi 3, lo 15, and 3 << 4 | 15 is 63.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A '%' needs two more characters after it, so a trailing "%4" or "%" gives nullopt.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int hi = hex_digit_value(text[i + 1]);
        const int lo = hex_digit_value(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // The decoded byte may be any value, NUL included.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

} // namespace morv_base

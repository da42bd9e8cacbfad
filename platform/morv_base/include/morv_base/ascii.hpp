#pragma once
// ASCII case folding, for words of protocols and formats (schemes, host names, extensions,
// language tags): only A to Z change, every other byte (UTF-8 beyond ASCII included) stays.
#include <string>
#include <string_view>

namespace morv_base {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

} // namespace morv_base

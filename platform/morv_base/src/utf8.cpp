#include <morv_base/utf8.hpp>

#include <cstdint>
#include <cstring>

namespace morv_base {
namespace {

// Length of the valid sequence starting at i, or the length of the maximal invalid
// subpart (at least 1) negated.
long sequence_at(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return 1;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (b0 >= 0xE1 && b0 <= 0xEC) {
        need = 2;
    } else if (b0 == 0xED) {
        need = 2;
        hi = 0x9F;
    } else if (b0 >= 0xEE && b0 <= 0xEF) {
        need = 2;
    } else if (b0 == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        need = 3;
    } else if (b0 == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            return -k;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = (k == 1) ? lo : 0x80;
        const unsigned char h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) {
            return -k;
        }
    }
    return need + 1;
}

// The end of the run of ASCII bytes starting at i, eight bytes at a time: most texts are
// ASCII, and replies of thousands of bytes are checked on every call over the bus.
size_t ascii_run_end(std::string_view s, size_t i) {
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    while (i + 8 <= s.size()) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
        i += 8;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
        ++i;
    }
    return i;
}

// Decodes one UTF-8 scalar at `at`; returns its length, 0 when it does not decode.
size_t decode_at(std::string_view s, size_t at, char32_t& out) {
    auto byte = [&](size_t i) {
        return static_cast<unsigned char>(s[i]);
    };
    unsigned char b0 = byte(at);
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || at + len > s.size()) {
        return 0;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t i = 1; i < len; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    out = cp;
    return len;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (size_t i = ascii_run_end(bytes, 0); i < bytes.size(); i = ascii_run_end(bytes, i)) {
        long n = sequence_at(bytes, i);
        if (n < 0) {
            return false;
        }
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t run = 0; // start of the valid bytes not yet copied, copied in one piece
    for (size_t i = ascii_run_end(bytes, 0); i < bytes.size(); i = ascii_run_end(bytes, i)) {
        long n = sequence_at(bytes, i);
        if (n > 0) {
            i += static_cast<size_t>(n);
        } else {
            out.append(bytes.substr(run, i - run));
            out.append("\xEF\xBF\xBD");
            i += static_cast<size_t>(-n);
            run = i;
        }
    }
    out.append(bytes.substr(run));
    return out;
}

size_t utf8_length(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string utf8_prefix(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) {
                return std::string(text.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(text);
}

std::string_view trim_unicode_white_space(std::string_view text) {
    // Leading: decode forward.
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        size_t len = decode_at(text, begin, c);
        if (len == 0 || !is_white_space(c)) {
            break;
        }
        begin += len;
    }
    // Trailing: step back to the start of each sequence.
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        char32_t c = 0;
        size_t len = decode_at(text, start, c);
        if (len != end - start || !is_white_space(c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace morv_base

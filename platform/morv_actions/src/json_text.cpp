/*
 * Writes JSON text straight into the caller's string with the same bytes the JSON library's
 * compact dump gives. text() copies valid UTF-8 in runs between the bytes JSON must escape, found
 * eight bytes at a time, and hands invalid UTF-8 to the library's replace mode. value() walks a
 * library tree, writes nulls, booleans, integers, strings, arrays and objects itself, and leaves
 * every other kind to dump().
 */
#include "json_text.hpp"

#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace morv_actions::json_text {

namespace {

// Where the next byte that JSON escapes (a control character, a quote, a backslash) is, from
// `i` on: eight bytes at a time while none of them is one.
size_t next_to_escape(std::string_view s, size_t i) {
    // Per-byte constants for SWAR tests: subtracting kOnes times n sets a byte's high bit where
    // that byte was below n. Masking with ~word drops bytes that were already 0x80 or above.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const auto has_zero_byte = [](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
    while (i + 8 <= s.size()) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, sizeof word);
        // True when some byte is below 0x20. XOR with repeated '"' or '\\' turns a matching byte
        // into zero for has_zero_byte. Any hit stops the word loop, and the byte loop below then
        // finds the exact position.
        const bool below_space = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
        if (below_space || has_zero_byte(word ^ (kOnes * '"')) ||
            has_zero_byte(word ^ (kOnes * '\\'))) {
            break;
        }
        i += 8;
    }
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            break;
        }
    }
    return i;
}

} // namespace

void Writer::text(std::string_view s) {
    if (!morv_base::is_valid_utf8(s)) {
        out_.append(nlohmann::json(std::string(s))
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    // Valid UTF-8 is copied as it is, but for quotes, backslashes and control characters.
    out_.push_back('"');
    size_t run = 0;
    // Each pass copies the plain run before byte i and then writes i's escape. Example: for a"b, i
    // is 1, so "a" is appended, then \", and the search resumes at 2 and ends at 3, leaving "b"
    // for the final append.
    for (size_t i = next_to_escape(s, 0); i < s.size(); i = next_to_escape(s, i + 1)) {
        const auto c = static_cast<unsigned char>(s[i]);
        out_.append(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out_.append("\\\"");
            break;
        case '\\':
            out_.append("\\\\");
            break;
        case '\b':
            out_.append("\\b");
            break;
        case '\f':
            out_.append("\\f");
            break;
        case '\n':
            out_.append("\\n");
            break;
        case '\r':
            out_.append("\\r");
            break;
        case '\t':
            out_.append("\\t");
            break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out_.append(escaped);
        }
        }
    }
    out_.append(s.substr(run));
    out_.push_back('"');
}

void Writer::key(std::string_view name, bool first) {
    char member[32];
    size_t n = 0;
    if (!first) {
        member[n++] = ',';
    }
    member[n++] = '"';
    // Room is kept for the comma, two quotes and the colon, so a name longer than 28 bytes is cut
    // to its first 28.
    const size_t length = std::min(name.size(), sizeof member - 4);
    std::memcpy(member + n, name.data(), length);
    n += length;
    member[n++] = '"';
    member[n++] = ':';
    out_.append(member, n);
}

// Keys are written in the tree's own iteration order, so the text matches dump() for the same
// object. On false, part of the value is already appended to the output.
bool Writer::value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
        null();
        return true;
    case Type::boolean:
        boolean(value.get<bool>());
        return true;
    case Type::number_integer:
        // std::to_string prints integers exactly as the library does, with no exponent or
        // fraction.
        out_.append(std::to_string(value.get<int64_t>()));
        return true;
    case Type::number_unsigned:
        out_.append(std::to_string(value.get<uint64_t>()));
        return true;
    case Type::string: {
        const auto& s = value.get_ref<const std::string&>();
        if (!morv_base::is_valid_utf8(s)) {
            return false;
        }
        text(s);
        return true;
    }
    case Type::array: {
        out_.push_back('[');
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin()) {
                out_.push_back(',');
            }
            if (!this->value(*it)) {
                return false;
            }
        }
        out_.push_back(']');
        return true;
    }
    case Type::object: {
        out_.push_back('{');
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin()) {
                out_.push_back(',');
            }
            if (!morv_base::is_valid_utf8(it.key())) {
                return false;
            }
            text(it.key());
            out_.push_back(':');
            if (!this->value(it.value())) {
                return false;
            }
        }
        out_.push_back('}');
        return true;
    }
    case Type::number_float:
    case Type::binary:
    case Type::discarded:
        break;
    }
    // Numbers with a fraction and the rest are rare: the library writes them itself.
    out_.append(value.dump());
    return true;
}

} // namespace morv_actions::json_text

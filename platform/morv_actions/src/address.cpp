// The text form of action addresses and the action text of search entries.
#include <morv_actions/address.hpp>

#include <array>

namespace morv_actions {

namespace {

// Upper-case digits only, which hex_value accepts on the way back.
constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Escapes space, control bytes, bytes above 0x7E, '%' and '#', so a raw '#' in an encoded text is
// always the separator.
bool needs_escape(unsigned char c) {
    return c < 0x21 || c > 0x7E || c == '%' || c == '#';
}

// Example: "a b" becomes "a%20b", and "#" becomes "%23".
void append_escaped(std::string& out, std::string_view part) {
    for (unsigned char c : part) {
        if (needs_escape(c)) {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0x0F]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1; // lower case is never written, so never read: one text per address
}

// Accepts only what append_escaped writes, so each address has a single text. A raw byte that
// needs escaping, a short or lower-case escape, or an escape of a plain byte such as "%41" all
// give nullopt.
std::optional<std::string> unescape(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (c != '%') {
            if (needs_escape(c)) {
                return std::nullopt; // a byte that should have been escaped
            }
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A '%' needs two more bytes after it.
        if (part.size() - i < 3) {
            return std::nullopt;
        }
        const int hi = hex_value(part[i + 1]);
        const int lo = hex_value(part[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>(hi * 16 + lo);
        if (!needs_escape(byte)) {
            return std::nullopt; // an escape encode never writes
        }
        out.push_back(static_cast<char>(byte));
        i += 2;
    }
    return out;
}

} // namespace

std::string ActionAddress::encode() const {
    std::string out;
    out.reserve(resource.size() + action.size() + 1);
    append_escaped(out, resource);
    out.push_back('#');
    append_escaped(out, action);
    return out;
}

// The text must contain exactly one '#'; zero or two make it no address.
std::optional<ActionAddress> ActionAddress::decode(std::string_view text) {
    const size_t hash = text.find('#');
    if (hash == std::string_view::npos || text.find('#', hash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    auto resource = unescape(text.substr(0, hash));
    auto action = unescape(text.substr(hash + 1));
    if (!resource || !action) {
        return std::nullopt;
    }
    return ActionAddress{std::move(*resource), std::move(*action)};
}

std::string action_text(const ActionAddress& address) {
    return std::string(kActionTextPrefix) + address.encode();
}

// Texts without the prefix are not action texts and give nullopt.
std::optional<ActionAddress> action_address_from_text(std::string_view text) {
    if (!text.starts_with(kActionTextPrefix)) {
        return std::nullopt;
    }
    return ActionAddress::decode(text.substr(kActionTextPrefix.size()));
}

} // namespace morv_actions

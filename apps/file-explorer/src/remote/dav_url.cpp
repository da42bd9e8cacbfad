// URL parsing, reference resolution and the href rules of the WebDAV client.
#include "remote/dav_url.hpp"

#include <morv_base/ascii.hpp>
#include <morv_base/hex.hpp>
#include <morv_base/utf8.hpp>

#include <charconv>
#include <vector>

namespace file_explorer::remote::dav {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Covers the C0 bytes 0x00 to 0x1F and DEL; is_alpha and is_digit before it are plain ASCII and
// ignore the locale.
bool is_control_byte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// The parts of a reference, split as RFC 3986 appendix B does, before any checking.
struct Parts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

Parts split(std::string_view text) {
    Parts p;
    // A scheme is letters, digits, "+", "-" and "." before the first ":", starting with a
    // letter, and only when no "/", "?" or "#" comes before that ":".
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0 && is_alpha(text[0])) {
        bool ok = true;
        for (size_t i = 0; i < colon; ++i) {
            const char c = text[i];
            if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
                ok = false;
                break;
            }
        }
        if (ok) {
            p.scheme = text.substr(0, colon);
            text.remove_prefix(colon + 1);
        }
    }
    // The fragment is cut first, so a "?" inside it stays part of the fragment.
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
        p.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (const size_t q = text.find('?'); q != std::string_view::npos) {
        p.query = text.substr(q + 1);
        text = text.substr(0, q);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const size_t slash = text.find('/');
        p.authority = text.substr(0, slash);
        // Query and fragment are already gone, so the authority ends at the first "/". With no "/"
        // left, the path is empty.
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    p.path = text;
    return p;
}

// Encodes the bytes that may not stand raw in a path; keeps "%" (checked later by the href
// rules) and everything else as it is.
std::string normalize_path_bytes(std::string_view path) {
    // For example, "a b/é" becomes "a%20b/%C3%A9". Because "%" is kept, an already encoded path
    // passes through a second time unchanged.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        const bool encode = c >= 0x80 || c == ' ' || c == '"' || c == '<' || c == '>' ||
                            c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        if (encode) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// RFC 3986 section 5.2.4, by whole segments and without recursion.
std::string remove_dot_segments(std::string_view path) {
    // For example, "/a/b/../c/./" gives "/a/c/". Empty segments are kept, so "//" survives, and a
    // ".." at the top is dropped. Encoded dots such as "%2E%2E" are not treated as dot segments
    // here.
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> out;
    bool trailing_slash = false;
    size_t pos = absolute ? 1 : 0;
    if (path.empty()) {
        return {};
    }
    for (;;) {
        const size_t slash = path.find('/', pos);
        const std::string_view seg = path.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        const bool last = slash == std::string_view::npos;
        if (seg == ".") {
            trailing_slash = last;
        } else if (seg == "..") {
            if (!out.empty()) {
                out.pop_back();
            }
            trailing_slash = last;
        } else {
            out.push_back(seg);
            trailing_slash = false;
        }
        if (last) {
            break;
        }
        pos = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            result.push_back('/');
        }
        result.append(out[i]);
    }
    // A path ending in "." or ".." keeps a final slash; for example, "/a/b/.." gives "/a/".
    if (trailing_slash && !result.empty() && result.back() != '/') {
        result.push_back('/');
    }
    return result;
}

bool contains_control(std::string_view s) {
    for (unsigned char c : s) {
        if (is_control_byte(c)) {
            return true;
        }
    }
    return false;
}

// Fills the authority fields of `url`; false when the authority breaks the limits.
bool parse_authority(std::string_view authority, Url& url) {
    url.has_authority = true;
    // The split is at the last "@", so any earlier "@" stays in the userinfo.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view info = authority.substr(0, at);
        if (!info.empty()) {
            url.userinfo = std::string(info);
        }
        authority.remove_prefix(at + 1);
    }
    std::string_view host;
    std::optional<std::string_view> port_text;
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(0, close + 1);
        // A bracketed host may hold only hex digits, ":" and "." and must not be empty, so "[]" is
        // refused.
        for (char c : host.substr(1, host.size() - 2)) {
            if (!(morv_base::hex_digit_value(c) >= 0 || c == ':' || c == '.')) {
                return false;
            }
        }
        if (host.size() < 3) {
            return false;
        }
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                return false;
            }
            port_text = rest.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
        }
        for (char c : host) {
            // Other hosts are limited to ASCII letters, digits and "-._~". Percent-encoded and
            // non-ASCII hosts are refused.
            if (!(is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~')) {
                return false;
            }
        }
    }
    // Lowercasing the host lets same_origin compare hosts without regard to case.
    url.host = morv_base::lower_ascii(host);
    if (port_text) {
        // A port needs 1 to 5 digits and a value from 1 to 65535, so "h:" and "h:0" both fail.
        if (port_text->empty() || port_text->size() > 5) {
            return false;
        }
        unsigned value = 0;
        auto [end, ec] =
            std::from_chars(port_text->data(), port_text->data() + port_text->size(), value);
        if (ec != std::errc() || end != port_text->data() + port_text->size() || value == 0 ||
            value > 65535) {
            return false;
        }
        url.port = static_cast<uint16_t>(value);
    }
    return true;
}

// Builds a URL from split parts whose scheme is known; the path is normalized here.
std::optional<Url> build(std::string_view scheme, std::optional<std::string_view> authority,
                         std::string_view path, std::optional<std::string_view> query,
                         std::optional<std::string_view> fragment) {
    Url url;
    url.scheme = morv_base::lower_ascii(scheme);
    if (authority) {
        if (!parse_authority(*authority, url)) {
            return std::nullopt;
        }
    }
    // Bytes are encoded before dot segments are removed.
    url.path = remove_dot_segments(normalize_path_bytes(path));
    const bool web = url.scheme == "http" || url.scheme == "https";
    if (web) {
        // An http or https URL needs a non-empty host, and an empty path there becomes "/".
        if (!url.has_authority || url.host.empty()) {
            return std::nullopt;
        }
        if (url.path.empty()) {
            url.path = "/";
        }
    }
    if (query) {
        url.query = normalize_path_bytes(*query);
    }
    if (fragment) {
        url.fragment = normalize_path_bytes(*fragment);
    }
    return url;
}

} // namespace

std::string Url::text() const {
    std::string out = scheme + ":";
    if (has_authority) {
        out += "//";
        if (userinfo) {
            out += *userinfo + "@";
        }
        out += host;
        if (port) {
            out += ":" + std::to_string(*port);
        }
    }
    out += path;
    if (query) {
        out += "?" + *query;
    }
    if (fragment) {
        out += "#" + *fragment;
    }
    return out;
}

std::string Url::origin_text() const {
    std::string out = scheme + "://" + host;
    if (port) {
        out += ":" + std::to_string(*port);
    }
    return out;
}

std::optional<Url> parse_url(std::string_view text) {
    if (contains_control(text)) {
        return std::nullopt;
    }
    const Parts p = split(text);
    // Only absolute URLs parse; text without a scheme gives nullopt.
    if (!p.scheme) {
        return std::nullopt;
    }
    return build(*p.scheme, p.authority, p.path, p.query, p.fragment);
}

std::optional<Url> resolve_reference(const Url& base, std::string_view reference) {
    if (contains_control(reference)) {
        return std::nullopt;
    }
    const Parts r = split(reference);
    // A reference with a scheme stands alone; one with only an authority takes the base's scheme.
    if (r.scheme) {
        return build(*r.scheme, r.authority, r.path, r.query, r.fragment);
    }
    if (r.authority) {
        return build(base.scheme, r.authority, r.path, r.query, r.fragment);
    }
    Url out = base;
    out.fragment.reset();
    if (r.fragment) {
        out.fragment = normalize_path_bytes(*r.fragment);
    }
    // An empty reference path keeps the base path, and the base query too unless the reference has
    // its own query.
    if (r.path.empty()) {
        if (r.query) {
            out.query = normalize_path_bytes(*r.query);
        }
        return out;
    }
    out.query.reset();
    if (r.query) {
        out.query = normalize_path_bytes(*r.query);
    }
    std::string merged;
    if (r.path.starts_with('/')) {
        merged = std::string(r.path);
    } else if (base.has_authority && base.path.empty()) {
        merged = "/" + std::string(r.path);
    } else {
        // For example, with base path "/dav/a/" the reference "b%20c" merges to "/dav/a/b%20c".
        // With base path "/dav/a" the reference "x" merges to "/dav/x".
        const size_t slash = base.path.rfind('/');
        merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) +
                 std::string(r.path);
    }
    out.path = remove_dot_segments(normalize_path_bytes(merged));
    if (out.path.empty()) {
        out.path = "/";
    }
    return out;
}

std::optional<uint16_t> effective_port(const Url& url) {
    if (url.port) {
        return url.port;
    }
    // Schemes not listed here get no default port, so such URLs without a port still compare equal
    // as two nullopts.
    if (url.scheme == "http" || url.scheme == "ws")
        return 80;
    if (url.scheme == "https" || url.scheme == "wss")
        return 443;
    if (url.scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool same_origin(const Url& a, const Url& b) {
    if (a.scheme != b.scheme || a.has_authority != b.has_authority || a.host != b.host) {
        return false;
    }
    return effective_port(a) == effective_port(b);
}

bool is_acceptable_path(std::string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (is_control_byte(c)) {
            return false;
        }
        if (c != '%') {
            continue;
        }
        // An escape needs two more bytes, so "a%4" fails. When `i` is size - 3, `i` + 2 is the
        // last byte and passes.
        if (i + 2 >= path.size()) {
            return false;
        }
        const int hi = morv_base::hex_digit_value(path[i + 1]);
        const int lo = morv_base::hex_digit_value(path[i + 2]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        const int byte = hi * 16 + lo;
        // Escapes that decode to control bytes, ".", "/" or "\\" are refused. For example,
        // "%2e%2e" or "%2F" can never become ".." or an extra separator once the name is decoded.
        if (byte < 0x20 || byte == 0x7F || byte == '.' || byte == '/' || byte == '\\') {
            return false;
        }
        i += 2;
    }
    return true;
}

bool is_acceptable_href(const Url& url, const Url& base) {
    // An href must also carry no userinfo, query or fragment.
    return same_origin(url, base) && !url.userinfo && !url.query && !url.fragment &&
           is_acceptable_path(url.path);
}

std::string encode_path_segment(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        // Only unreserved ASCII is kept, so "/" and "%" are encoded too. For example, "a b/c"
        // gives "a%20b%2Fc", with uppercase hex.
        if (is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
    return morv_base::percent_decode(text);
}

bool is_limited_text(std::string_view text, size_t limit) {
    // The limit counts code points, not bytes. Empty text fails, like text that is not UTF-8.
    if (text.empty() || !morv_base::is_valid_utf8(text) || morv_base::utf8_length(text) > limit) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_control_byte(c)) {
            return false;
        }
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return false;
            }
        }
    }
    return true;
}

} // namespace file_explorer::remote::dav

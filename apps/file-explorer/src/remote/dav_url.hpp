#pragma once
// URLs as the WebDAV client checks them: an absolute URL is parsed once into its parts, the
// parts are checked, and the URL's text built from those same parts is what the HTTP client
// receives, so nothing reaches the network in a form other than the one that was checked.
//
// Parsing follows RFC 3986 (reference resolution and dot-segment removal included) with a
// few deliberate limits: control characters anywhere refuse the URL; hosts are ASCII names or
// bracketed IPv6 literals, stored in lower case; raw spaces, non-ASCII bytes and the
// characters " < > \ ^ ` { | } in a path are percent-encoded, so a backslash can never act as
// a separator; an empty user-info ("https://@host/") is dropped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::remote::dav {

struct Url {
    std::string scheme; // lower case
    bool has_authority = false;
    std::optional<std::string> userinfo; // present and non-empty, or none
    std::string host;                    // lower case; an IPv6 literal keeps its brackets
    std::optional<uint16_t> port;        // as written; none when the URL names no port
    std::string path;                    // percent-encoded; "/" at least for http(s)
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The URL's text, built from the parts.
    std::string text() const;
    // Scheme, "://", host and the explicit port, if any.
    std::string origin_text() const;
    bool operator==(const Url&) const = default;
};

// An absolute URL; none when the text is not one or breaks the limits above.
std::optional<Url> parse_url(std::string_view text);

// The URL a reference (absolute, network-path, absolute-path or relative-path) names when
// read against `base`; none when it cannot be resolved.
std::optional<Url> resolve_reference(const Url& base, std::string_view reference);

// The port a URL uses: its explicit port, else its scheme's default (80 for http and ws, 443
// for https and wss, 21 for ftp), else none.
std::optional<uint16_t> effective_port(const Url& url);

// Equal schemes, hosts and effective ports.
bool same_origin(const Url& a, const Url& b);

// Every "%" is followed by two hexadecimal digits, and no escape or raw byte of the path is a
// control character; the escapes of ".", "/" and backslash are refused as well, since a server
// could use them to name something outside the folder it lists.
bool is_acceptable_path(std::string_view path);

// Same origin as the base, no user-info, query or fragment, and an acceptable path.
bool is_acceptable_href(const Url& url, const Url& base);

// One path segment with everything but the unreserved characters (letters, digits, "-", ".",
// "_", "~") percent-encoded.
std::string encode_path_segment(std::string_view segment);

// The bytes of percent-encoded text; none when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text);

// Limited text of limit N: valid UTF-8, 1 to N Unicode scalar values, and no control
// character (U+0000 to U+001F, U+007F to U+009F).
bool is_limited_text(std::string_view text, size_t limit);

} // namespace file_explorer::remote::dav

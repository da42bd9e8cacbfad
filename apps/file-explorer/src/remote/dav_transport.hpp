#pragma once
// One HTTPS exchange of the WebDAV client over libcurl: the URL handed over exactly as it
// was checked, basic authorization sent with the first request, no redirect followed, peers
// verified, timeouts set, and a response body read only when it is wanted, under a hard cap.
// The outcome tells apart what the client must map differently: no answer at all, a
// redirect, a body over the cap (our own abort is never mistaken for a network fault) and a
// connection lost while the body was read.
#include "remote/dav_url.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote::dav {

struct HttpSettings {
    std::chrono::milliseconds total_timeout{20000};
    std::chrono::milliseconds connect_timeout{8000};
    std::string user_agent = "Morv-Files/0.2";
    // Trust anchors to use instead of the system's (a test server's own certificate).
    std::optional<std::filesystem::path> ca_file;
};

struct HttpRequest {
    std::string_view method;
    const Url* url = nullptr;
    std::vector<std::string> headers; // "Name: value"
    std::optional<std::string_view> xml_body;
    // Read a successful response's body up to this many bytes; none: the body is not read.
    std::optional<size_t> body_cap;
};

struct HttpResponse {
    long status = 0;
    std::optional<uint64_t> declared_length; // the Content-Length, when one was sent
    std::string body;                        // only for 2xx with a body cap
};

enum class HttpFault : uint8_t {
    NoResponse, // no connection, TLS failure, timeout before a response
    Redirected, // a status from 300 to 399
    TooLarge,   // the declared length or the body itself is over the cap
    ReadError,  // the connection failed while the body was read
    BadUrl,     // the URL could not be handed over as checked
    Setup,      // the HTTP client could not be built
};

// Credentials of basic authorization; the password is only handed to libcurl.
struct BasicAuth {
    std::string_view user;
    std::string_view password;
};

std::expected<HttpResponse, HttpFault> exchange(const HttpSettings& settings, const BasicAuth& auth,
                                                const HttpRequest& request);

} // namespace file_explorer::remote::dav

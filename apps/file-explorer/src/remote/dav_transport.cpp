// The libcurl side of the WebDAV client. The decision to read a body is taken when the
// headers are complete: redirects, failed statuses, bodies nobody wants and declared lengths
// over the cap end the transfer there, so such bodies are never read.
#include "remote/dav_transport.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace file_explorer::remote::dav {
namespace {

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlTextDeleter {
    void operator()(char* p) const { curl_free(p); }
};

// curl_global_init must run before any easy handle is made; call_once runs it once per process,
// even when threads race.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks saw of the transfer.
struct TransferState {
    CURL* handle = nullptr;
    std::optional<size_t> body_cap;
    bool headers_done = false;
    bool redirected = false;
    bool too_large = false;
    // Returning 0 from a callback makes curl_easy_perform fail. These flags let exchange tell its
    // own aborts apart from a real network fault.
    bool stopped_after_headers = false; // our abort: the body is not wanted
    long status = 0;
    std::optional<uint64_t> declared_length;
    std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<TransferState*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // Only the blank line that ends a header block matters; libcurl passes each header line to
    // this callback one at a time.
    if (line != "\r\n" && line != "\n") {
        return n;
    }
    long status = 0;
    curl_easy_getinfo(st->handle, CURLINFO_RESPONSE_CODE, &status);
    // A 1xx answer has its own header block ending in a blank line. Passing it over waits for the
    // final status.
    if (status >= 100 && status < 200) {
        return n; // an interim answer; the real one follows
    }
    st->headers_done = true;
    st->status = status;
    // libcurl reports -1 when no Content-Length was sent, and then the length stays unknown.
    curl_off_t length = -1;
    if (curl_easy_getinfo(st->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
        st->declared_length = static_cast<uint64_t>(length);
    }
    // A 3xx stops the transfer at the headers, so its body and Location are never used.
    if (status >= 300 && status < 400) {
        st->redirected = true;
        return 0;
    }
    // For example, a 404, or any answer to a request without a cap, stops here. exchange then
    // still returns the status with an empty body.
    if (status < 200 || status >= 300 || !st->body_cap) {
        st->stopped_after_headers = true;
        return 0;
    }
    // For example, with a 4 MiB cap a declared 5 MiB body is refused before any byte of it is
    // read.
    if (st->declared_length && *st->declared_length > *st->body_cap) {
        st->too_large = true;
        return 0;
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<TransferState*>(user);
    const size_t n = size * count;
    // No byte is kept unless the final headers have passed on_header with a cap set.
    if (!st->headers_done || !st->body_cap) {
        return 0;
    }
    // body.size() never exceeds the cap, so the subtraction cannot wrap. For example, with a cap
    // of 10, 8 bytes held and a 3-byte chunk, 3 > 2 sets too_large. This also catches bodies sent
    // with no declared length.
    if (n > *st->body_cap - st->body.size()) {
        st->too_large = true;
        return 0;
    }
    st->body.append(data, n);
    return n;
}

// A CURLU handle holding the URL's text, only when libcurl reads it back unchanged.
std::unique_ptr<CURLU, CurlUrlDeleter> checked_handle(const Url& url) {
    const std::string text = url.text();
    std::unique_ptr<CURLU, CurlUrlDeleter> h(curl_url());
    // CURLU_PATH_AS_IS keeps libcurl from removing dot segments. The text is then read back and
    // compared, so a URL that libcurl would rewrite in any way is refused.
    if (!h || curl_url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return nullptr;
    }
    char* raw = nullptr;
    if (curl_url_get(h.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) {
        return nullptr;
    }
    std::unique_ptr<char, CurlTextDeleter> back(raw);
    if (text != back.get()) {
        return nullptr;
    }
    return h;
}

} // namespace

std::expected<HttpResponse, HttpFault> exchange(const HttpSettings& settings, const BasicAuth& auth,
                                                const HttpRequest& request) {
    init_curl_once();
    // Only https is sent, and a missing URL is refused the same way.
    if (request.url == nullptr || request.url->scheme != "https") {
        return std::unexpected(HttpFault::BadUrl);
    }
    auto url = checked_handle(*request.url);
    if (!url) {
        return std::unexpected(HttpFault::BadUrl);
    }
    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(HttpFault::Setup);
    }
    CURL* h = easy.get();
    TransferState st;
    st.handle = h;
    st.body_cap = request.body_cap;
    if (st.body_cap) {
        // A fixed first size (never one read off the wire) saves most regrowth of listings.
        st.body.reserve(std::min<size_t>(*st.body_cap, 256 * 1024));
    }

    curl_slist* raw_headers = nullptr;
    // No "Expect: 100-continue" round trip for our small bodies.
    std::vector<std::string> lines = request.headers;
    lines.emplace_back("Expect:");
    if (request.xml_body) {
        lines.emplace_back("Content-Type: application/xml; charset=utf-8");
    }
    for (const auto& line : lines) {
        // On failure curl_slist_append returns null and leaves the list as it was. That list is
        // freed here, before the unique_ptr below takes ownership.
        curl_slist* next = curl_slist_append(raw_headers, line.c_str());
        if (next == nullptr) {
            curl_slist_free_all(raw_headers);
            return std::unexpected(HttpFault::Setup);
        }
        raw_headers = next;
    }
    std::unique_ptr<curl_slist, CurlListDeleter> headers(raw_headers);
    const std::string method(request.method);
    const std::string user(auth.user);
    // `wipe` is declared after `password`, so it is destroyed first and cleanses the buffer while
    // it still exists.
    std::string password(auth.password);
    // Our copy of the password is wiped when the exchange ends, however it ends.
    struct Wipe {
        std::string& text;
        ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
    } wipe{password};

    // The && chain stops at the first option that fails. Setting HTTP_CONTENT_DECODING to 0 keeps
    // compressed bodies as received, so the cap counts bytes off the wire. NOSIGNAL keeps timeouts
    // from using signals, which blocking calls on worker threads need.
    bool ok =
        curl_easy_setopt(h, CURLOPT_CURLU, url.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(settings.total_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(settings.connect_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        // Behind an HTTPS proxy (https_proxy), its "200 Connection established" and blank line
        // would otherwise reach on_header first and pass for the server's answer.
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &st) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &st) == CURLE_OK;
    if (ok && settings.ca_file) {
        // With CAPATH set to null, only the given file's anchors are trusted.
        ok = curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_file->c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    // GET is libcurl's default. Any other method word replaces the one libcurl would send, which
    // is POST once POSTFIELDS is set.
    if (ok && method != "GET") {
        ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
    }
    if (ok && request.xml_body) {
        // The size is given explicitly so the body is not measured with strlen. POSTFIELDS does
        // not copy, so the caller's body must live until curl_easy_perform returns, which it does.
        ok = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(request.xml_body->size())) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.xml_body->data()) == CURLE_OK;
    }
    if (!ok) {
        return std::unexpected(HttpFault::Setup);
    }

    const CURLcode rc = curl_easy_perform(h);
    // These flags are checked before `rc` because aborts made in the callbacks leave
    // curl_easy_perform with an error code.
    if (st.redirected) {
        return std::unexpected(HttpFault::Redirected);
    }
    if (st.too_large) {
        return std::unexpected(HttpFault::TooLarge);
    }
    // A status stopped at its headers is still an answer. For example, a 401 returns
    // HttpResponse{401, ...} for the client to map.
    if (st.headers_done && (rc == CURLE_OK || st.stopped_after_headers)) {
        return HttpResponse{st.status, st.declared_length, std::move(st.body)};
    }
    // Headers arrived but the body failed, or nothing arrived at all: connection, TLS or a
    // timeout.
    return std::unexpected(st.headers_done ? HttpFault::ReadError : HttpFault::NoResponse);
}

} // namespace file_explorer::remote::dav

/*
 * Peer's constructor makes a self-signed certificate, binds an ephemeral loopback port and starts
 * one thread running serve, which accepts connections and completes the TLS handshake on each in
 * turn before passing it to handle. handle reads the request head and body, appends a Request to
 * requests_ under mutex_, then writes back whatever the Responder returns. The free functions
 * build raw answers a responder typically returns: a plain response with Content-Length, a 207
 * multistatus, and single response elements. Tests pass ca_file() to their client as the trust
 * anchor and read requests() afterwards. The destructor ends the loop and deletes the temporary
 * folder.
 */
#pragma once
// An HTTPS server inside the test process, for what a good WebDAV server never does:
// redirects, oversized or malformed listings, hrefs that point elsewhere, dropped
// connections. It listens on a free loopback port with a certificate made at start, records
// every request it receives, and answers each with the raw bytes a test's responder returns
// (an empty answer closes the connection without a response). One connection at a time.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hostile {

// One request as recorded; headers keep their order and spelling, and repeats are kept.
struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header with this name (any case), or none.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [k, v] : headers) {
            if (k.size() == name.size() &&
                std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                    // std::tolower is given unsigned char values, as it requires for bytes above
                    // 127.
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return v;
            }
        }
        return std::nullopt;
    }
};

using Responder = std::function<std::string(const Request&)>;

// A complete response with a body and its Content-Length.
inline std::string response(int status, std::string_view body = {},
                            std::string_view extra_headers = {}) {
    // The reason phrase is the placeholder "X". Connection: close tells the client not to reuse
    // the connection, matching serve's one request per connection. extra_headers must end each
    // line with CRLF, since the blank line follows directly.
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

// A 207 multistatus response around the given <D:response> elements.
inline std::string multistatus(std::string_view responses) {
    // The Content-Type line ends in CRLF, as response requires of extra headers.
    return response(207,
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" +
                        std::string(responses) + "</D:multistatus>",
                    "Content-Type: application/xml\r\n");
}

// One <D:response> with an href, and optionally a collection marker and a display name.
inline std::string dav_response(std::string_view href, bool collection = false,
                                std::string_view displayname = {}) {
    // The href and display name go in unescaped, so tests can place any bytes, even markup, in
    // them.
    std::string out = "<D:response><D:href>" + std::string(href) + "</D:href><D:propstat><D:prop>";
    // An empty display name leaves the element out, so this helper cannot send an empty one.
    if (!displayname.empty()) {
        out += "<D:displayname>" + std::string(displayname) + "</D:displayname>";
    }
    // An empty resourcetype marks a plain file.
    out += collection ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>";
    out += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    return out;
}

class Peer {
public:
    explicit Peer(Responder responder) : responder_(std::move(responder)) {
        std::signal(SIGPIPE, SIG_IGN); // a client that aborts must not end the test
        make_certificate();
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port zero in the zeroed address lets the kernel pick a free port, which getsockname then
        // reads back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The backlog of 8 lets connections queue while one is being served.
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listen_fd_, 8) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("hostile peer: cannot listen");
        }
        port_ = ntohs(addr.sin_port);
        // The thread starts last, once ctx_ and listen_fd_ are ready, since serve uses both.
        thread_ = std::thread([this] { serve(); });
    }
    ~Peer() {
        stop_ = true;
        // join waits for any connection still being served; when idle, the 20 ms poll timeout
        // bounds the wait.
        thread_.join();
        ::close(listen_fd_);
        SSL_CTX_free(ctx_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    uint16_t port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The certificate is its own CA, so clients pass this file as their trust anchor.
    const std::filesystem::path& ca_file() const { return ca_file_; }
    // Returns a copy under the lock, because the serving thread may append at the same time.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t request_count() const { return requests().size(); }

private:
    void make_certificate() {
        // mkdtemp replaces the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/fe-hostile-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            throw std::runtime_error("hostile peer: no temporary folder");
        }
        dir_ = tmpl;
        ca_file_ = dir_ / "peer.pem";
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // Version value 2 means X.509 v3, which the extensions below need.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from one minute ago for one hour; the backdating tolerates small clock
        // differences.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, making the certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(cert, ext, -1);
            // X509_add_ext stores its own copy, so the local extension is freed.
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
        FILE* f = std::fopen(ca_file_.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        ctx_ = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to cert and key, so the local ones are released
        // below.
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    void serve() {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // The short timeout lets the loop see stop_ promptly; a timeout or error just loops.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // Five-second send and receive timeouts keep a stalled client from holding the only
            // serving thread indefinitely.
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            // A failed handshake is closed without recording a request.
            if (SSL_accept(ssl) == 1) {
                handle(ssl);
            }
            // After handle returns, close_notify is sent; an empty answer therefore reaches the
            // client as a closed connection with no response bytes.
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
    }

    void handle(SSL* ssl) {
        std::string data;
        char buf[4096];
        size_t head_end;
        // Reads until the blank line ending the head; a close or error before that returns without
        // recording anything.
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) {
                return;
            }
            data.append(buf, static_cast<size_t>(n));
        }
        Request req;
        std::string_view head(data.data(), head_end);
        size_t line_end = head.find("\r\n");
        std::string_view first = head.substr(0, line_end);
        // The request line splits on spaces: the method runs up to the first, the target up to the
        // second.
        req.method = std::string(first.substr(0, first.find(' ')));
        const size_t t0 = first.find(' ') + 1;
        req.target = std::string(first.substr(t0, first.find(' ', t0) - t0));
        // Each header line starts two bytes past the previous CRLF; the last has no CRLF inside
        // head, so it runs to the end and find's npos ends the loop.
        while (line_end != std::string_view::npos) {
            const size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            std::string_view line =
                head.substr(start, line_end == std::string_view::npos ? std::string_view::npos
                                                                      : line_end - start);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                continue;
            }
            std::string_view value = line.substr(colon + 1);
            // Only leading spaces are trimmed; trailing spaces stay in the value.
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        // Without Content-Length the body is just the bytes already read past the head.
        size_t length = 0;
        if (auto cl = req.header("Content-Length")) {
            length = std::stoul(*cl);
        }
        req.body = data.substr(head_end + 4);
        // Reads until the declared length; a close stops early and the short body is recorded as
        // is.
        while (req.body.size() < length) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            req.body.append(buf, static_cast<size_t>(n));
        }
        {
            // Recorded before the responder runs, so the request counts even if the answer is
            // never delivered.
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
        }
        const std::string answer = responder_(req);
        size_t sent = 0;
        while (sent < answer.size()) {
            // Writes at most 65,536 bytes (1 << 16) per call, advancing by the count each call
            // reports.
            const int chunk = static_cast<int>(std::min<size_t>(answer.size() - sent, 1 << 16));
            const int n = SSL_write(ssl, answer.data() + sent, chunk);
            if (n <= 0) {
                return; // the client stopped reading
            }
            sent += static_cast<size_t>(n);
        }
    }

    Responder responder_;
    std::filesystem::path dir_;
    std::filesystem::path ca_file_;
    SSL_CTX* ctx_ = nullptr;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    // Atomic because the destructor writes it from another thread while serve reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace hostile

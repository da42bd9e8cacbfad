// Building a DavClient from an account and carrying out its five operations.
#include "remote/dav_client.hpp"

#include "remote/dav_multistatus.hpp"

#include <accounts/sync_status.hpp>

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace file_explorer::remote {
using jobs::DavError;
using jobs::RemoteEntry;
namespace {

using Code = DavError::Code;

// Wraps a bare code as the error side of std::expected, so each failure path is one line; every
// caller's return type converts from std::unexpected<DavError>.
std::unexpected<DavError> fail(Code code) {
    return std::unexpected(DavError{code});
}

// The first caps the username of a "nextcloud" account before it becomes a path segment; the
// second is the limit passed to dav::is_limited_text for each segment and each new name.
constexpr size_t kNextcloudUserLimit = 256;
constexpr size_t kNameLimit = 255;

// Removes every trailing slash, not just one: "/a/b//" gives "/a/b", and "///" gives an empty
// string. The view is trimmed in place, and the only copy is made at the return.
std::string strip_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

// A name that a rename may give: one path segment of plain text.
bool is_acceptable_new_name(std::string_view name) {
    // Unlike a listing segment, a slash is refused here too. The name is encoded as the single
    // last segment of the destination, and "." or ".." would name the folder itself or its parent.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           dav::is_limited_text(name, kNameLimit);
}

// A segment of a relative path that a listing or a new folder may use.
bool is_acceptable_segment(std::string_view segment) {
    // No slash can reach this check, because url_for_path splits on slashes first. An empty
    // segment, from "a//b" or a trailing "/", fails, so such paths are refused rather than
    // collapsed.
    return !segment.empty() && segment != "." && segment != ".." &&
           segment.find('\\') == std::string_view::npos &&
           dav::is_limited_text(segment, kNameLimit);
}

// An etag goes into a header line as it is: one line of plain text.
bool is_acceptable_etag(std::optional<std::string_view> etag) {
    // An absent etag passes. A present one must pass the same text check, with a limit of 1024.
    return !etag || dav::is_limited_text(*etag, 1024);
}

} // namespace

// Builds the environment a client uses on this system: accounts come from the account store,
// secrets from the secret vault, and status reports go under the config root.
DavEnvironment system_dav_environment() {
    DavEnvironment env;
    // OpenSSL's own variable names a file of trust anchors to use instead of the system's
    // (a server with a certificate of its own); peers are verified against it all the same.
    if (const char* anchors = std::getenv("SSL_CERT_FILE");
        anchors != nullptr && anchors[0] == '/') {
        env.http.ca_file = std::filesystem::path(anchors);
    }
    // The store is loaded on each call, so each client built sees the accounts as they are stored
    // at that moment.
    env.load_accounts = [] {
        return accounts::AccountStore::load();
    };
    env.credential =
        [](std::string_view id) -> std::expected<std::optional<accounts::Secret>, std::string> {
        // The vault is opened for each lookup. A failure to open it comes back as error text,
        // which for_account logs and turns into SignIn.
        auto vault = accounts::SecretVault::open();
        if (!vault) {
            return std::unexpected(vault.error());
        }
        return vault->get(id);
    };
    // Without a config root the report is dropped. Each report builds a reporter for that one
    // account.
    env.report = [](std::string_view id, DavReport what) {
        auto root = accounts::config_root();
        if (!root) {
            return;
        }
        const accounts::AccountSyncReporter reporter(*root, std::string(id));
        std::expected<void, std::string> done;
        // Each of the four DavReport values maps to one reporter call.
        switch (what) {
        case DavReport::Succeeded:
            done = reporter.succeeded();
            break;
        case DavReport::Offline:
            done = reporter.offline();
            break;
        case DavReport::Failed:
            done = reporter.failed();
            break;
        case DavReport::NeedsAuthentication:
            done = reporter.needs_authentication();
            break;
        }
        (void)done; // the status is advisory; a failed report changes nothing here
    };
    return env;
}

DavClient::DavClient(std::string account_id, dav::Url base, dav::Url origin, std::string user,
                     accounts::Secret secret, dav::HttpSettings http,
                     std::function<void(std::string_view, DavReport)> report)
    : account_id_(std::move(account_id)), base_(std::move(base)), origin_(std::move(origin)),
      user_(std::move(user)), secret_(std::move(secret)), http_(std::move(http)),
      report_(std::move(report)) {}

// The checks run in this order. A store or account that can't be had, a kind other than "webdav"
// or "nextcloud", or files turned off give Unavailable. A bad server URL or username gives
// NeedsAttention, a disabled account gives Unavailable, and an unreadable, missing or empty secret
// gives SignIn.
std::expected<DavClient, DavError> DavClient::for_account(std::string_view account_id,
                                                          const DavEnvironment& env) {
    // Without a loader, the store counts as failed with a fixed message, so the same warning and
    // Unavailable path is taken.
    auto store = env.load_accounts ? env.load_accounts()
                                   : std::expected<accounts::AccountStore, std::string>(
                                         std::unexpected(std::string("no account store")));
    if (!store) {
        spdlog::warn("remote accounts: {}", store.error());
        return fail(Code::Unavailable);
    }
    const accounts::Account* account = store->get(account_id);
    if (account == nullptr) {
        return fail(Code::Unavailable);
    }
    const bool nextcloud = account->kind == "nextcloud";
    if (!nextcloud && account->kind != "webdav") {
        return fail(Code::Unavailable);
    }
    if (nextcloud) {
        const auto* use_files = account->setting("use_files");
        // Only an explicit false turns files off. A missing setting, or one that isn't a bool,
        // leaves them on.
        if (use_files != nullptr && use_files->as_bool() != nullptr && !*use_files->as_bool()) {
            return fail(Code::Unavailable);
        }
    }
    const auto* server_text = account->setting("server_url");
    if (server_text == nullptr || server_text->as_string() == nullptr) {
        return fail(Code::NeedsAttention);
    }
    auto base = dav::parse_url(*server_text->as_string());
    // The server URL must use https, have a host, and carry no userinfo, query or fragment. Later
    // URLs are built by appending to base->path, and url_for_href tests hrefs against it as a
    // prefix.
    if (!base || base->scheme != "https" || base->host.empty() || base->userinfo || base->query ||
        base->fragment || !dav::is_acceptable_path(base->path)) {
        return fail(Code::NeedsAttention);
    }
    const auto* user_setting = account->setting("username");
    const std::string* user_text = user_setting != nullptr ? user_setting->as_string() : nullptr;
    if (nextcloud) {
        if (user_text == nullptr || user_text->empty() || user_text->size() > kNextcloudUserLimit) {
            return fail(Code::NeedsAttention);
        }
        // For a "nextcloud" account the files root is appended to the server path. For example,
        // server path "/cloud/" and user "u" give "/cloud/remote.php/dav/files/u", with each
        // segment encoded.
        std::string path = strip_trailing_slashes(base->path);
        for (std::string_view segment : {std::string_view("remote.php"), std::string_view("dav"),
                                         std::string_view("files"), std::string_view(*user_text)}) {
            path += "/" + dav::encode_path_segment(segment);
        }
        base->path = std::move(path);
    }
    // The base always ends in "/". This lets url_for_path append its first segment directly, and
    // makes the prefix test in url_for_href match only paths inside the base folder, so "/x/" does
    // not match "/xy".
    if (!base->path.ends_with('/')) {
        base->path.push_back('/');
    }
    std::string user = user_text != nullptr ? *user_text : std::string();
    // The enabled flag is checked only after the URL and user, so a disabled account with a bad
    // setting gives NeedsAttention.
    if (!account->enabled) {
        return fail(Code::Unavailable);
    }
    // The secret is looked up last, so no vault is opened for an account already refused.
    auto secret = env.credential ? env.credential(account_id)
                                 : std::expected<std::optional<accounts::Secret>, std::string>(
                                       std::unexpected(std::string("no secret vault")));
    if (!secret) {
        spdlog::warn("remote account {}: credential unavailable: {}", account_id, secret.error());
        return fail(Code::SignIn);
    }
    // A secret that was found but is empty counts as no credential.
    if (!*secret || (*secret)->empty()) {
        return fail(Code::SignIn);
    }
    // The origin keeps only the base's scheme, host and port, with path "/".
    dav::Url origin;
    origin.scheme = base->scheme;
    origin.has_authority = true;
    origin.host = base->host;
    origin.port = base->port;
    origin.path = "/";
    return DavClient(std::string(account_id), std::move(*base), std::move(origin), std::move(user),
                     std::move(**secret), env.http, env.report);
}

// A client built without a report callback reports nothing.
void DavClient::report(DavReport what) const {
    if (report_) {
        report_(account_id_, what);
    }
}

// An empty path names the base folder itself. Otherwise each slash-separated segment is checked
// and encoded onto the base: "docs/a" gives the base path, then "docs", "/", "a". A leading slash
// is refused, and a result that leaves the base's origin gives Redirected.
std::expected<dav::Url, DavError> DavClient::url_for_path(std::string_view relative_path) const {
    if (relative_path.empty()) {
        return base_;
    }
    if (relative_path.starts_with('/')) {
        return fail(Code::NeedsAttention);
    }
    dav::Url url = base_;
    size_t pos = 0;
    bool first = true;
    for (;;) {
        const size_t slash = relative_path.find('/', pos);
        const std::string_view segment = relative_path.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (!is_acceptable_segment(segment)) {
            return fail(Code::NeedsAttention);
        }
        if (!first) {
            url.path.push_back('/');
        }
        url.path += dav::encode_path_segment(segment);
        first = false;
        if (slash == std::string_view::npos) {
            break;
        }
        pos = slash + 1;
    }
    if (!dav::same_origin(url, base_)) {
        return fail(Code::Redirected);
    }
    return url;
}

std::expected<dav::Url, DavError> DavClient::url_for_href(std::string_view href) const {
    // An href is accepted only when it parses, passes is_acceptable_href against the base, and its
    // path lies under the base path; anything else gives NeedsAttention.
    auto url = dav::parse_url(href);
    if (!url || !dav::is_acceptable_href(*url, base_) || !url->path.starts_with(base_.path)) {
        return fail(Code::NeedsAttention);
    }
    return *url;
}

std::expected<dav::HttpResponse, DavError>
DavClient::request(std::string_view method, const dav::Url& url, std::vector<std::string> headers,
                   std::optional<std::string_view> xml_body, std::optional<size_t> body_cap) {
    // req.url holds the address of the caller's url, which is used only within the exchange below.
    dav::HttpRequest req;
    req.method = method;
    req.url = &url;
    req.headers = std::move(headers);
    req.xml_body = xml_body;
    req.body_cap = body_cap;
    auto response = dav::exchange(http_, dav::BasicAuth{user_, secret_.reveal()}, req);
    if (response) {
        return std::move(*response);
    }
    // Only NoResponse also reports Offline to the account status. ReadError maps to Offline
    // without a report, and Setup falls through to Failed.
    switch (response.error()) {
    case dav::HttpFault::NoResponse:
        report(DavReport::Offline);
        return fail(Code::Offline);
    case dav::HttpFault::Redirected:
        return fail(Code::Redirected);
    case dav::HttpFault::TooLarge:
        return fail(Code::TooLarge);
    case dav::HttpFault::ReadError:
        return fail(Code::Offline);
    case dav::HttpFault::BadUrl:
        return fail(Code::NeedsAttention);
    case dav::HttpFault::Setup:
        break;
    }
    return fail(Code::Failed);
}

// Any 2xx status passes. A 401 or 403 reports NeedsAuthentication and gives SignIn. A 412 (a
// failed If-Match precondition) gives Changed with no report, and every other status reports
// Failed.
std::expected<void, DavError> DavClient::check_status(const dav::HttpResponse& response) {
    if (response.status >= 200 && response.status < 300) {
        return {};
    }
    if (response.status == 401 || response.status == 403) {
        report(DavReport::NeedsAuthentication);
        return fail(Code::SignIn);
    }
    if (response.status == 412) {
        return fail(Code::Changed);
    }
    report(DavReport::Failed);
    return fail(Code::Failed);
}

std::expected<void, DavError> DavClient::send_change(std::string_view method, const dav::Url& url,
                                                     std::vector<std::string> headers) {
    // Change requests send no body and set no body cap.
    auto response = request(method, url, std::move(headers), std::nullopt, std::nullopt);
    if (!response) {
        return std::unexpected(response.error());
    }
    auto checked = check_status(*response);
    // Succeeded is reported only once the status has passed.
    if (checked) {
        report(DavReport::Succeeded);
    }
    return checked;
}

// Unlike check_status, this reports only an authentication problem. Any other non-2xx status, 412
// included, gives Failed without a report.
std::expected<std::string, DavError> DavClient::read_body(dav::HttpResponse response) {
    if (response.status < 200 || response.status >= 300) {
        if (response.status == 401 || response.status == 403) {
            report(DavReport::NeedsAuthentication);
            return fail(Code::SignIn);
        }
        return fail(Code::Failed);
    }
    return std::move(response.body);
}

std::expected<std::vector<RemoteEntry>, DavError> DavClient::list(std::string_view relative_path) {
    auto url = url_for_path(relative_path);
    if (!url) {
        return std::unexpected(url.error());
    }
    // Depth 1 asks for the folder and its direct children only. Succeeded is reported only when
    // the multistatus parses.
    auto response = request("PROPFIND", *url, {"Depth: 1"}, kPropfindBody, kListingBodyCap);
    if (!response) {
        return std::unexpected(response.error());
    }
    auto body = read_body(std::move(*response));
    if (!body) {
        return std::unexpected(body.error());
    }
    // The body is parsed against both the account base and the folder url that was listed.
    auto entries = dav::parse_multistatus(std::move(*body), base_, *url);
    if (entries) {
        report(DavReport::Succeeded);
    }
    return entries;
}

std::expected<void, DavError> DavClient::create_folder(std::string_view relative_path) {
    auto url = url_for_path(relative_path);
    if (!url) {
        return std::unexpected(url.error());
    }
    return send_change("MKCOL", *url, {});
}

std::expected<std::string, DavError> DavClient::download(std::string_view href) {
    auto url = url_for_href(href);
    if (!url) {
        return std::unexpected(url.error());
    }
    // Downloads take an href from a listing, not a relative path, so the URL comes from
    // url_for_href.
    auto response = request("GET", *url, {}, std::nullopt, kDownloadBodyCap);
    if (!response) {
        return std::unexpected(response.error());
    }
    auto body = read_body(std::move(*response));
    if (body) {
        report(DavReport::Succeeded);
    }
    return body;
}

std::expected<void, DavError> DavClient::rename(std::string_view href, std::string_view new_name,
                                                std::optional<std::string_view> etag) {
    // The name and etag are checked before the href is resolved, so a bad value never reaches a
    // request.
    if (!is_acceptable_new_name(new_name) || !is_acceptable_etag(etag)) {
        return fail(Code::NeedsAttention);
    }
    auto source = url_for_href(href);
    if (!source) {
        return std::unexpected(source.error());
    }
    // A folder's href ends in "/": its parent is found after that slash is taken off. The base
    // folder itself has no parent inside the account.
    const std::string stripped = strip_trailing_slashes(source->path);
    // With base "/f/u/", the href "/f/u/" strips to "/f/u", whose 4 characters are fewer than 5,
    // so it is refused. "/f/u/a/" strips to "/f/u/a" and is kept.
    if (stripped.size() < base_.path.size()) {
        return fail(Code::NeedsAttention);
    }
    dav::Url destination = *source;
    // Everything up to and including the last slash is kept as the parent, and a folder keeps its
    // trailing "/": renaming "/f/u/a/" to "b" gives "/f/u/b/".
    destination.path = stripped.substr(0, stripped.rfind('/') + 1) +
                       dav::encode_path_segment(new_name) +
                       (source->path.ends_with('/') ? "/" : "");
    // With "Overwrite: F" the server refuses, rather than replaces, an existing item of the new
    // name. With If-Match, an item changed since its etag was read gives 412, which becomes
    // Changed.
    std::vector<std::string> headers{"Destination: " + destination.text(), "Overwrite: F"};
    if (etag) {
        headers.push_back("If-Match: " + std::string(*etag));
    }
    return send_change("MOVE", *source, std::move(headers));
}

std::expected<void, DavError> DavClient::delete_entry(std::string_view href,
                                                      std::optional<std::string_view> etag) {
    if (!is_acceptable_etag(etag)) {
        return fail(Code::NeedsAttention);
    }
    auto url = url_for_href(href);
    if (!url) {
        return std::unexpected(url.error());
    }
    // The same base-folder test as in rename: an href that strips to fewer characters than the
    // base path is refused.
    if (strip_trailing_slashes(url->path).size() < base_.path.size()) {
        return fail(Code::NeedsAttention); // never the account's base folder itself
    }
    std::vector<std::string> headers;
    if (etag) {
        headers.push_back("If-Match: " + std::string(*etag));
    }
    return send_change("DELETE", *url, std::move(headers));
}

} // namespace file_explorer::remote

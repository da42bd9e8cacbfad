#pragma once
// DavClient: the WebDAV client of one remote account, built for one operation and dropped
// afterwards. It lists, creates, downloads, renames and deletes over HTTPS only, never
// follows a redirect (credentials never reach another origin), accepts only hrefs that stay
// inside the account's base folder, and reports each attempt's outcome to the accounts
// library's connection status. Every failure is one DavError code with a fixed sentence; no
// text from the server reaches the user. It blocks the thread that calls it.
#include "jobs/outcomes.hpp"
#include "remote/dav_transport.hpp"
#include "remote/dav_url.hpp"

#include <accounts/account_store.hpp>
#include <accounts/secret_vault.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

// What an attempt tells the account's connection status.
enum class DavReport : uint8_t { Succeeded, Offline, Failed, NeedsAuthentication };

// Where a client takes its account, credential and trust settings from, and where it
// reports. The system's: the accounts file, the Secret Service, the status file.
struct DavEnvironment {
    std::function<std::expected<accounts::AccountStore, std::string>()> load_accounts;
    std::function<std::expected<std::optional<accounts::Secret>, std::string>(std::string_view)>
        credential;
    std::function<void(std::string_view account_id, DavReport)> report;
    dav::HttpSettings http;
};
DavEnvironment system_dav_environment();

// Response caps: the listing's document and a downloaded file.
inline constexpr size_t kListingBodyCap = 4 * 1024 * 1024;
inline constexpr size_t kDownloadBodyCap = 64 * 1024 * 1024;

// The PROPFIND request body: the five properties a listing reads.
inline constexpr std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/><D:getcontentlength/>"
    "<D:getcontenttype/><D:getetag/><D:resourcetype/></D:prop></D:propfind>";

class DavClient {
public:
    static std::expected<DavClient, jobs::DavError> for_account(std::string_view account_id,
                                                                const DavEnvironment& env);
    static std::expected<DavClient, jobs::DavError> for_account(std::string_view account_id) {
        return for_account(account_id, system_dav_environment());
    }

    // The entries of a folder given by its path relative to the base folder ("" for the base
    // folder itself), without the folder itself.
    std::expected<std::vector<jobs::RemoteEntry>, jobs::DavError>
    list(std::string_view relative_path);
    std::expected<void, jobs::DavError> create_folder(std::string_view relative_path);
    // The bytes of the file at a listed href.
    std::expected<std::string, jobs::DavError> download(std::string_view href);
    // Renames within the same folder; never replaces an existing item.
    std::expected<void, jobs::DavError> rename(std::string_view href, std::string_view new_name,
                                               std::optional<std::string_view> etag);
    // Deletes the item (`delete` is a word of the language).
    std::expected<void, jobs::DavError> delete_entry(std::string_view href,
                                                     std::optional<std::string_view> etag);

    // The URL of a path relative to the base folder: every segment non-empty, neither "."
    // nor "..", without control characters or backslashes.
    std::expected<dav::Url, jobs::DavError> url_for_path(std::string_view relative_path) const;
    // The URL of an href, which must pass the href rules and lie inside the base folder.
    std::expected<dav::Url, jobs::DavError> url_for_href(std::string_view href) const;

    const std::string& account_id() const { return account_id_; }
    const dav::Url& base_url() const { return base_; }
    const dav::Url& origin() const { return origin_; }
    const std::string& user_name() const { return user_; }

private:
    DavClient(std::string account_id, dav::Url base, dav::Url origin, std::string user,
              accounts::Secret secret, dav::HttpSettings http,
              std::function<void(std::string_view, DavReport)> report);

    std::expected<dav::HttpResponse, jobs::DavError>
    request(std::string_view method, const dav::Url& url, std::vector<std::string> headers,
            std::optional<std::string_view> xml_body, std::optional<size_t> body_cap);
    std::expected<void, jobs::DavError> check_status(const dav::HttpResponse& response);
    // Sends a request that changes the server (no body sent, none read), checks its status and
    // reports the outcome for the account.
    std::expected<void, jobs::DavError> send_change(std::string_view method, const dav::Url& url,
                                                    std::vector<std::string> headers);
    std::expected<std::string, jobs::DavError> read_body(dav::HttpResponse response);
    void report(DavReport what) const;

    std::string account_id_;
    dav::Url base_;
    dav::Url origin_;
    std::string user_;
    accounts::Secret secret_;
    dav::HttpSettings http_;
    std::function<void(std::string_view, DavReport)> report_;
};

} // namespace file_explorer::remote

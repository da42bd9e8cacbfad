#pragma once
// The remote accounts as the desktop's search and the window's panels see them: the
// "Remote file accounts" section (its entries, one per usable account, and the rows they were
// made from, shared behind one read-write lock between the root widget and the search
// provider copies), the account resource a search hit resolves to, and the details panel.
#include "panels/modal_panel.hpp"
#include "remote/remote_accounts.hpp"

#include <morv_actions/actions.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace file_explorer::remote {

// One search entry of an account.
struct RemoteAccountSearchEntry {
    std::string key;                    // the account's address
    std::string title;                  // the label
    std::string detail;                 // kind · host · status label
    std::string search_text;            // label and host, separated by U+001F
    uint8_t icon = 0;                   // the toolkit's "remote-folder" icon
    morv_actions::ActionAddress action; // "open-remote-account" on the account's address
    bool operator==(const RemoteAccountSearchEntry&) const = default;
};

// The entry an account row publishes.
RemoteAccountSearchEntry remote_account_search_entry(const RemoteAccountRow& row);

class RemoteAccountSearchProvider {
public:
    static constexpr std::string_view kName = "Remote file accounts";

    RemoteAccountSearchProvider();
    std::string_view name() const { return kName; }

    // Replaces the published rows: entries of accounts in `rows` are inserted or updated in
    // the rows' order, entries of accounts no longer there are removed. A publication for an
    // older generation than the last one is ignored.
    void publish(const std::vector<RemoteAccountRow>& rows, uint64_t generation);

    // Copies taken under the read lock.
    std::vector<RemoteAccountSearchEntry> entries() const;
    std::vector<RemoteAccountRow> rows() const;
    uint64_t generation() const;
    // The row whose address is `address`, or none.
    std::optional<RemoteAccountRow> row_at(std::string_view address) const;

private:
    struct State {
        mutable std::shared_mutex lock;
        uint64_t generation = 0;
        std::vector<RemoteAccountRow> rows;
        std::vector<RemoteAccountSearchEntry> entries;
    };
    std::shared_ptr<State> state_; // shared by every copy of the provider
};

// The section of the given rows, filled at once (generation 0).
RemoteAccountSearchProvider remote_accounts_section(const std::vector<RemoteAccountRow>& rows);
void publish_remote_accounts(RemoteAccountSearchProvider& provider,
                             const std::vector<RemoteAccountRow>& rows, uint64_t generation);

// The "files.remote-account" resource of the account at `address`, with its one action
// "open-remote-account"; none when no published row has that address.
std::optional<morv_actions::Resource>
remote_account_resource(const RemoteAccountSearchProvider& provider, std::string_view address);

// The details panel of an account; with the sign-in hint it tells how to sign in again.
panels::ModalPanel remote_account_details_panel(const RemoteAccountRow& row, bool sign_in_hint);

} // namespace file_explorer::remote

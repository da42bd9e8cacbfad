// The remote accounts' search section, account resource and details panel.
#include "remote/remote_account_section.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <morv_base/strict_json.hpp>
#include <morv_ui/icons.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace file_explorer::remote {
using panels::ModalPanel;
namespace {

// The one action name carried both by each search entry's action address and by the resource's
// action spec, so the action a search hit names is the one the resolved resource offers.
constexpr std::string_view kOpenAction = "open-remote-account";
// The separator between the parts of an entry's detail and of the details panel's first line: a
// middle dot with one space on each side.
constexpr std::string_view kMiddleDot = " \u00B7 ";

} // namespace

// The key is the hex address rather than the raw id, so it holds only the prefix and hex digits
// whatever bytes the id has. The detail reads as kind, host and translated status label joined by
// middle dots, for example "WebDAV · <host> · Ready to mount".
RemoteAccountSearchEntry remote_account_search_entry(const RemoteAccountRow& row) {
    RemoteAccountSearchEntry e;
    e.key = remote_account_address(row.account_id);
    e.title = row.label;
    e.detail = fmt::format("{}{}{}{}{}", remote_account_kind_text(row.kind), kMiddleDot, row.host,
                           kMiddleDot, i18n::shown_text(row.status.label()));
    // U+001F sits between label and host, so the two fields stay apart in the text the search
    // matches against.
    e.search_text = row.label + "\x1F" + row.host;
    e.icon = morv_ui::icons::icon_by_name("remote-folder").code;
    e.action = morv_actions::ActionAddress{e.key, std::string(kOpenAction)};
    return e;
}

// The state is made once here. Copies of the provider share the pointer, so a copy handed to the
// search sees every later publish on the original.
RemoteAccountSearchProvider::RemoteAccountSearchProvider() : state_(std::make_shared<State>()) {}

void RemoteAccountSearchProvider::publish(const std::vector<RemoteAccountRow>& rows,
                                          uint64_t generation) {
    std::unique_lock lock(state_->lock);
    // Only a strictly older generation is dropped. An equal one replaces the rows: after
    // generation 5, a publish at 4 is ignored and a second publish at 5 is applied.
    if (generation < state_->generation) {
        return;
    }
    state_->generation = generation;
    // The entries are rebuilt from nothing on each publish, so accounts missing from `rows` simply
    // have no entry afterwards. Order follows `rows`.
    std::vector<RemoteAccountSearchEntry> kept;
    kept.reserve(rows.size());
    for (const auto& row : rows) {
        RemoteAccountSearchEntry entry = remote_account_search_entry(row);
        // Two rows never share an address (the accounts file refuses a repeated id); should
        // one arrive anyway, the first keeps the entry, as a lookup by address finds it.
        if (std::none_of(kept.begin(), kept.end(),
                         [&entry](const auto& e) { return e.key == entry.key; })) {
            kept.push_back(std::move(entry));
        }
    }
    state_->entries = std::move(kept);
    // The rows are stored whole, repeated addresses included. row_at scans them in order, so it
    // finds the same first row that kept the entry.
    state_->rows = rows;
}

// Returns a copy, so the caller holds no lock while it uses the list.
std::vector<RemoteAccountSearchEntry> RemoteAccountSearchProvider::entries() const {
    std::shared_lock lock(state_->lock);
    return state_->entries;
}

std::vector<RemoteAccountRow> RemoteAccountSearchProvider::rows() const {
    std::shared_lock lock(state_->lock);
    return state_->rows;
}

uint64_t RemoteAccountSearchProvider::generation() const {
    std::shared_lock lock(state_->lock);
    return state_->generation;
}

// The address is computed again for each row rather than stored. A lookup is a linear scan that
// returns the first match.
std::optional<RemoteAccountRow>
RemoteAccountSearchProvider::row_at(std::string_view address) const {
    std::shared_lock lock(state_->lock);
    for (const auto& row : state_->rows) {
        if (remote_account_address(row.account_id) == address) {
            return row;
        }
    }
    return std::nullopt;
}

RemoteAccountSearchProvider remote_accounts_section(const std::vector<RemoteAccountRow>& rows) {
    RemoteAccountSearchProvider provider;
    // A fresh state starts at generation 0 and the check is strictly "less than", so this first
    // publish is always applied.
    provider.publish(rows, 0);
    return provider;
}

void publish_remote_accounts(RemoteAccountSearchProvider& provider,
                             const std::vector<RemoteAccountRow>& rows, uint64_t generation) {
    provider.publish(rows, generation);
}

std::optional<morv_actions::Resource>
remote_account_resource(const RemoteAccountSearchProvider& provider, std::string_view address) {
    auto row = provider.row_at(address);
    if (!row) {
        return std::nullopt;
    }
    namespace json = morv_base::json;
    // The payload is the JSON array ["details", account id], built once when the resource is
    // resolved.
    const std::string payload = json::to_text(
        json::Value::array({json::Value::string("details"), json::Value::string(row->account_id)}));
    morv_actions::ActionSpec spec;
    spec.name = std::string(kOpenAction);
    spec.title = "Show connection details";
    spec.operation_type = morv_actions::OperationType::ViewOrNavigation;
    spec.action_id = "files.remote-account";
    // The encoder captures the payload by value and ignores its arguments, so every run of the
    // action encodes the same details request for this account.
    spec.encoder = std::make_shared<const morv_actions::ActionEncoder>(
        [payload](const morv_actions::ActionArgs&)
            -> std::expected<morv_actions::EncodedAction, std::string> {
            return morv_actions::EncodedAction{morv_actions::OperationType::ViewOrNavigation,
                                               "files.remote-account", payload};
        });
    morv_actions::Resource resource;
    // The address is kept as the caller gave it. It equals the row's address, because row_at
    // matched it exactly.
    resource.address = std::string(address);
    resource.kind = "files.remote-account";
    resource.title = row->label;
    resource.actions.push_back(std::move(spec));
    return resource;
}

ModalPanel remote_account_details_panel(const RemoteAccountRow& row, bool sign_in_hint) {
    ModalPanel panel;
    // With the hint the title asks the user to sign in; without it, it names the account's files.
    // Either way the hint adds one extra line at the end.
    panel.title = i18n::message_with_args(sign_in_hint ? "files-remote-sign-in-title"
                                                       : "files-remote-account-files",
                                          {{"account", row.label}});
    panel.summary = i18n::message("files-remote-details-summary");
    panel.lines.push_back(
        fmt::format("{}{}{}", remote_account_kind_text(row.kind), kMiddleDot, row.host));
    panel.lines.push_back(i18n::message_with_args(
        "files-remote-status-line", {{"status", i18n::shown_text(row.status.label())}}));
    panel.lines.push_back(i18n::shown_text(row.status.description()));
    if (sign_in_hint) {
        panel.lines.push_back(i18n::message("files-remote-sign-in-hint"));
    }
    return panel;
}

} // namespace file_explorer::remote

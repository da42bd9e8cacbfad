#pragma once
// The window's remote accounts as one part the root widget owns: the published accounts
// section, the last listing of each browsed account, the checked start of a remote file
// operation and the applying of its outcome, and the remote folder panel with its input
// (picking rows, the row's menu, typing a name, the question before a delete). It reaches the
// window only through its context: the status line, the open panel, menus, the current folder
// and the background jobs.
#include "commands/command.hpp"
#include "jobs/background_jobs.hpp"
#include "panels/modal_panel.hpp"
#include "remote/dav_client.hpp"
#include "remote/remote_account_section.hpp"

#include <morv_ui/text_input.hpp>
#include <morv_ui/widget.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace file_explorer::remote {

// Runs one remote file operation on a worker thread: the account id, the operation's
// arguments (the name first) and the folder a download goes to in, the outcome out.
using RemoteWorker = std::function<jobs::RemoteDavOutcome(
    const std::string& account_id, const std::vector<std::string>& arguments,
    const std::filesystem::path& current_folder)>;

// An item of a menu the part opens: a text with the command it runs, or a separator line.
struct RemoteMenuItem {
    std::string label;
    std::optional<commands::AppCommand> command;
    bool separator = false;
    bool operator==(const RemoteMenuItem&) const = default;
};

// What the window says about an account an operation names.
enum class RemoteAccountUse : uint8_t { Gone, Disabled, Usable };

// The window as the part sees it. Every member is set.
struct RemoteSessionContext {
    // Runs the operations; outlives the part.
    jobs::BackgroundJobs* jobs = nullptr;
    // The status line (news, and a failure's text, which stays longer), and the note that the
    // window must be laid out and drawn again.
    std::function<void(std::string)> set_status;
    std::function<void(std::string)> set_failure;
    std::function<void()> mark_dirty;
    // The open panel (null without one), and how a panel replaces it.
    std::function<panels::ModalPanel*()> shown_panel;
    std::function<void(panels::ModalPanel)> open_panel;
    // Opens a menu of these items at a point of the window.
    std::function<void(std::vector<RemoteMenuItem>, morv_ui::Point)> open_menu;
    // Where a download goes, and whether that folder lies inside a browsed archive (no folder
    // to write then).
    std::function<std::filesystem::path()> current_folder;
    std::function<bool()> in_archive;
    // Lists the current folder again, keeping the selection (a download arrived there).
    std::function<void()> relist_folder;
    // Whether an account is there and usable, as the window publishes its accounts.
    std::function<RemoteAccountUse(std::string_view account_id)> account_use;
    // A worker that stands in for every other (the published services'); empty when none does.
    std::function<RemoteWorker()> service_worker;
};

class RemoteSession {
public:
    // Reads the accounts for the section once.
    explicit RemoteSession(RemoteSessionContext context);

    // --- Accounts ----------------------------------------------------------------------
    // The published section; copies share its rows.
    const RemoteAccountSearchProvider& accounts_section() const { return accounts_; }
    // Reads the accounts afresh and publishes them under a new generation.
    void republish_accounts();
    // The last listing of each browsed account.
    const std::unordered_map<std::string, std::vector<jobs::RemoteEntry>>& listings() const {
        return listings_;
    }
    // The menu of the usable accounts, read afresh (the connection status changes with every
    // attempt); without one the status says so.
    void open_accounts_menu(morv_ui::Point at);
    void show_account_details(const RemoteAccountRow& row, bool sign_in_hint);
    // The same for an account id; the status says when it is gone.
    void show_account_details(std::string_view account_id, bool sign_in_hint);

    // --- Operations --------------------------------------------------------------------
    // Where operations take their accounts, credentials and trust from (none: the system's).
    void set_dav_environment(DavEnvironment env) { dav_environment_ = std::move(env); }
    // What runs in place of the WebDAV worker (none: the WebDAV worker).
    void set_worker(RemoteWorker worker) { worker_ = std::move(worker); }
    // Checks an operation ([operation, account id, ...]) and starts its worker; the refusal
    // changes nothing. It is an English text, except for a download into a browsed archive,
    // refused with the archive's read-only message as every write there is.
    std::expected<void, std::string> start_operation(std::vector<std::string> arguments);
    // Starts it; a refusal becomes the status message.
    void run_operation(std::vector<std::string> arguments);
    // Applies the outcome of the operation when it has finished.
    void poll();
    // The status message, the listings, the remote folder panel, a refresh after a download.
    void apply_outcome(const std::string& account_id, jobs::RemoteDavOutcome outcome);

    // --- The remote folder panel -------------------------------------------------------
    // The menu of the picked row and of the folder; nothing without the panel open.
    void open_entry_menu(morv_ui::Point at);
    // Asks in the panel for the name that completes the arguments; false without the panel.
    bool begin_name(cmd::BeginRemoteName command);
    // Asks before deleting a listed entry; false without the panel.
    bool ask_delete(cmd::ConfirmRemoteDelete command);
    // Leaves a name being typed or a question: the panel shows the folder alone.
    void leave_prompt();
    // The panel's keys, wheel and presses in a window of these bounds; whether the event
    // meant something to it. Only while the open panel is the remote folder panel.
    bool handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx,
                      const morv_ui::Rect& window);
    // The name field over the panel, while a name is typed.
    void draw_name_input(morv_ui::DrawContext& ctx, const morv_ui::Rect& window);
    const morv_ui::TextInput& name_input() const { return *name_input_; }

private:
    // The services' worker, else the one set, else the WebDAV worker with the environment.
    RemoteWorker effective_worker() const;
    // The open panel's remote part, null unless the remote folder panel is open.
    panels::RemoteFolderPart* shown_part() const;
    // The picked row's entry of the account's last listing, if any.
    const jobs::RemoteEntry* selected_entry() const;
    // Picks the row and scrolls it into view.
    void select_row(size_t row, const morv_ui::Rect& window);
    void commit_name();

    RemoteSessionContext ctx_;
    RemoteAccountSearchProvider accounts_;
    uint64_t accounts_generation_ = 0;
    std::unordered_map<std::string, std::vector<jobs::RemoteEntry>> listings_;
    std::optional<DavEnvironment> dav_environment_; // none: the system's
    RemoteWorker worker_;                           // none: the WebDAV worker
    std::unique_ptr<morv_ui::TextInput> name_input_;
    // The arguments that the typed name completes.
    std::vector<std::string> name_arguments_;
    // The account whose remote folder panel is being listed again after a change made from
    // it: the new listing updates the open panel in place and leaves the status message.
    std::optional<std::string> quiet_refresh_;
};

} // namespace file_explorer::remote

// Invoking the published actions: the root's dispatcher. The operation type and the action id
// choose a handler; the handler decodes the payload strictly, finds the object the payload
// names by recomputing addresses, and then calls the root's behaviour or runs a command. The
// answer is handled, unhandled (not an action, type or word this root acts on) or a short
// English refusal, and a refusal leaves the state as it was before the failing step.
//
// Actions run their commands through the root's executor, which keeps writes out of a browsed
// archive and brings back a handler's refusal text. An action whose command reports that it did
// not run is refused, never answered as handled; so is a control press whose command refuses.
#include "actions/addresses.hpp"
#include "actions/after_answer.hpp"
#include "actions/entry_resources.hpp"
#include "actions/folder_resource.hpp"
#include "actions/payloads.hpp"
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "nearby/nearby_session.hpp"

#include <morv_actions/operation_type.hpp>
#include <morv_base/uuid.hpp>
#include <morv_ui/button.hpp>

#include <nlohmann/json.hpp>

namespace file_explorer {
using commands::AppCommand;
using commands::AskedBy;
using folder::SortKey;
using sidebar::Favourite;

using Answer = std::expected<bool, std::string>;
using actions::FolderWord;
using actions::TrashPlace;
using morv_actions::OperationType;

namespace {

constexpr std::string_view kInvalidKind = "file command has an invalid operation kind";
constexpr std::string_view kNotVisible = "file entry is no longer visible";
constexpr std::string_view kControlDisabled = "the control is disabled";

std::unexpected<std::string> refuse(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The type an invocation declares: 1 is an effect; every other value but 0 takes the view
// branch.
OperationType declared_type(uint8_t type) {
    return type == 1 ? OperationType::Effect : OperationType::ViewOrNavigation;
}

// The control a press or a segment choice names: a press's payload is the control's id, a
// choice's an object with it as "control". None when the payload names none; the control then
// decides on its own.
std::optional<std::string> named_control(std::string_view action_id, std::string_view payload) {
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    if (action_id == morv_actions::kControlInvokeAction && json.is_string()) {
        return json.get<std::string>();
    }
    if (action_id == morv_actions::kSegmentedSelectAction && json.is_object() &&
        json.contains("control") && json["control"].is_string()) {
        return json["control"].get<std::string>();
    }
    return std::nullopt;
}

// The widget keyed `control` in the tree of `widget` (itself included), or none.
const morv_ui::Widget* find_control(const morv_ui::Widget& widget, std::string_view control) {
    if (widget.widget_key() == control) {
        return &widget;
    }
    for (const morv_ui::Widget* child : widget.children()) {
        if (const morv_ui::Widget* found = find_control(*child, control)) {
            return found;
        }
    }
    return nullptr;
}

// The command of a folder word; the favourite words name the current folder.
AppCommand folder_command_of(FolderWord word, const std::filesystem::path& folder) {
    switch (word) {
    case FolderWord::Up:
        return cmd::GoUp{};
    case FolderWord::Back:
        return cmd::GoBack{};
    case FolderWord::Forward:
        return cmd::GoForward{};
    case FolderWord::List:
        return cmd::SetViewMode{false};
    case FolderWord::Grid:
        return cmd::SetViewMode{true};
    case FolderWord::SortName:
        return cmd::SetSortKey{SortKey::Name};
    case FolderWord::SortSize:
        return cmd::SetSortKey{SortKey::Size};
    case FolderWord::SortType:
        return cmd::SetSortKey{SortKey::Type};
    case FolderWord::SortModified:
        return cmd::SetSortKey{SortKey::Modified};
    case FolderWord::SortAscending:
        return cmd::SetSortDirection{false};
    case FolderWord::SortDescending:
        return cmd::SetSortDirection{true};
    case FolderWord::ZoomIn:
        return cmd::ZoomIn{};
    case FolderWord::ZoomOut:
        return cmd::ZoomOut{};
    case FolderWord::Hidden:
        return cmd::ToggleHidden{};
    case FolderWord::Shortcuts:
        return cmd::ShowShortcuts{};
    case FolderWord::AddFavourite:
        return cmd::AddFavourite{folder};
    case FolderWord::RemoveFavourite:
        return cmd::RemoveFavourite{folder};
    case FolderWord::EmptyTrash:
        return cmd::EmptyTrash{};
    case FolderWord::Terminal:
        return cmd::OpenTerminal{};
    case FolderWord::UndoTrash:
        return cmd::UndoTrash{};
    }
    return cmd::ShowShortcuts{};
}

} // namespace

struct ActionDispatch {
    FileExplorerWidget& w;

    // ---- Shared steps ---------------------------------------------------------------------

    // The path of the first listed entry with this address.
    std::optional<std::filesystem::path> find_entry(std::string_view address) const {
        if (const auto row = actions::find_entry_row(w.entries(), address)) {
            return w.entries().path(*row);
        }
        return std::nullopt;
    }

    // Makes the listed entry with this path the only selected one.
    bool select_only(const std::filesystem::path& path) {
        auto row = w.folder_.row_of(path);
        if (!row) {
            return false;
        }
        w.folder_.selection.select_only(*row);
        return true;
    }

    // Runs a command for an invocation: refused when the archive guard stops it or when the
    // executor reports that nothing happened.
    Answer run(AppCommand command) {
        auto ran = w.execute(std::move(command));
        if (!ran) {
            return refuse(ran.error());
        }
        if (!*ran) {
            return refuse("file operation could not be applied");
        }
        return true;
    }

    actions::NearbyLists nearby() const { return w.published_nearby(); }

    Answer queue_nearby(const actions::NearbyRequest& request) {
        if (auto queued = w.queue_published_nearby(request); !queued) {
            return refuse(queued.error());
        }
        return true;
    }

    // ---- Handlers -------------------------------------------------------------------------

    Answer new_folder(std::string_view payload) {
        auto name = actions::decode_text(payload);
        if (!name) {
            return refuse(name.error());
        }
        return run(cmd::NewFolder{std::move(*name), AskedBy::Program});
    }

    Answer new_from_template(std::string_view payload) {
        auto address = actions::decode_text(payload);
        if (!address) {
            return refuse(address.error());
        }
        auto found = actions::find_template(*address);
        if (!found) {
            return refuse(found.error());
        }
        return run(cmd::NewFileFromTemplate{std::move(*found), AskedBy::Program});
    }

    Answer paste() {
        if (w.clipboard_.paths.empty()) {
            return refuse("The clipboard is empty");
        }
        return run(cmd::Paste{AskedBy::Program});
    }

    Answer open(std::string_view payload) {
        auto address = actions::decode_text(payload);
        if (!address) {
            return refuse(address.error());
        }
        std::optional<std::filesystem::path> target = find_entry(*address);
        if (!target) {
            for (const Favourite& place : w.favourites()) {
                if (actions::place_address(place.path) == *address) {
                    target = place.path;
                    break;
                }
            }
        }
        if (!target) {
            return refuse("file location is no longer available");
        }
        if (auto opened = w.open_path(*target); !opened) {
            return refuse(opened.error()); // a failed open is a failure, not handled
        }
        return true;
    }

    Answer reveal_record(std::string_view payload) {
        auto text = actions::decode_text(payload);
        if (!text) {
            return refuse(text.error());
        }
        auto uuid = morv_base::parse_uuid(*text);
        if (!uuid) {
            return refuse("invalid collaborative record id");
        }
        if (auto revealed = w.reveal_record(*uuid); !revealed) {
            return refuse(revealed.error());
        }
        return true;
    }

    Answer folder_command(uint8_t type, std::string_view payload) {
        auto word = actions::decode_text(payload);
        if (!word) {
            return refuse(word.error());
        }
        auto info = actions::folder_word(*word);
        if (!info) {
            return false;
        }
        if (type == 0 || info->type != declared_type(type)) {
            return refuse(kInvalidKind);
        }
        switch (info->kind) {
        case FolderWord::AddFavourite:
            if (!actions::is_directory_path(w.current_folder())) {
                return refuse("the current location cannot be a favourite");
            }
            break;
        case FolderWord::EmptyTrash:
            if (!w.in_trash_folder()) {
                return false;
            }
            break;
        default:
            break;
        }
        // A folder command that changes nothing (a favourite already there) is still handled.
        if (auto ran = w.execute(folder_command_of(info->kind, w.current_folder())); !ran) {
            return refuse(ran.error());
        }
        return true;
    }

    Answer entry_command_action(uint8_t type, std::string_view payload) {
        auto list = actions::decode_text_list(payload);
        if (!list) {
            return refuse(list.error());
        }
        if (list->empty()) {
            return refuse("missing file command");
        }
        if (list->size() < 2) {
            return refuse("missing file resource");
        }
        auto info = actions::entry_word((*list)[0]);
        if (type == 0) {
            return info ? Answer(refuse(kInvalidKind)) : Answer(false);
        }
        auto path = find_entry((*list)[1]);
        if (!path) {
            return refuse(kNotVisible);
        }
        if (!info) {
            return false;
        }
        if (info->type != declared_type(type)) {
            return refuse(kInvalidKind);
        }
        if (!select_only(*path)) {
            return refuse(kNotVisible);
        }
        switch (info->place) {
        case TrashPlace::Anywhere:
            break;
        case TrashPlace::InTrash:
            if (!w.in_trash_folder()) {
                return false;
            }
            break;
        case TrashPlace::OutsideTrash:
            if (w.in_trash_folder()) {
                return refuse("Use the separately confirmed permanent-delete action for items "
                              "already in Trash");
            }
            break;
        }
        return run(info->command(*path));
    }

    Answer rename(std::string_view payload) {
        auto list = actions::decode_text_list(payload);
        if (!list) {
            return refuse(list.error());
        }
        if (list->empty()) {
            return refuse("missing file resource");
        }
        if (list->size() < 2) {
            return refuse("missing new file name");
        }
        auto path = find_entry((*list)[0]);
        if (!path) {
            return refuse(kNotVisible);
        }
        return run(cmd::CommitRename{std::move(*path), std::move((*list)[1]), AskedBy::Program});
    }

    Answer share_link(std::string_view payload) {
        auto address = actions::decode_text(payload);
        if (!address) {
            return refuse(address.error());
        }
        auto path = find_entry(*address);
        if (!path || !select_only(*path)) {
            return refuse(kNotVisible);
        }
        // The command answers with its own outcome: handled only when it started this call's
        // job (a link still pending from earlier refuses it), else the reason it gave.
        auto ran = w.execute(cmd::CreateOneUseLink{});
        if (!ran) {
            return refuse(ran.error());
        }
        if (!*ran) {
            return refuse("sharing is unavailable for this file");
        }
        return true;
    }

    Answer remote_account(std::string_view payload) {
        auto list = actions::decode_text_list(payload);
        if (!list) {
            return refuse(list.error());
        }
        if (list->empty()) {
            return refuse("missing remote account operation");
        }
        if (list->size() < 2) {
            return refuse("missing remote account id");
        }
        auto account = w.published_account((*list)[1]);
        if (!account) {
            return refuse("remote account is no longer available");
        }
        const std::string& operation = (*list)[0];
        if (operation != "details" && operation != "reauthenticate") {
            return false;
        }
        if (!w.show_published_account_details(*account, operation == "reauthenticate")) {
            return refuse("remote account is no longer available");
        }
        return true;
    }

    Answer nearby_send(std::string_view payload) {
        auto target = actions::decode_nearby_send_target(payload);
        if (!target) {
            return refuse(target.error());
        }
        auto path = find_entry(target->entry_address);
        if (!path) {
            return refuse(kNotVisible);
        }
        const auto lists = nearby();
        const bool available =
            std::ranges::any_of(lists.devices, [&](const actions::PublishedDevice& d) {
                return d.id == target->device_id && d.can_receive;
            });
        if (!available) {
            return refuse("nearby device is no longer available");
        }
        auto queued = queue_nearby(actions::NearbySendRequest{*path, target->device_id});
        if (!queued) {
            return queued;
        }
        w.nearby_->note_invoked_send(*path);
        w.set_status_message(i18n::message("files-nearby-queueing"));
        return true;
    }

    Answer nearby_decide(std::string_view payload) {
        auto decision = actions::decode_nearby_decision(payload);
        if (!decision) {
            return refuse(decision.error());
        }
        const auto lists = nearby();
        auto transfer = std::ranges::find_if(
            lists.transfers, [&](const auto& t) { return t.id == decision->transfer_id; });
        if (transfer == lists.transfers.end()) {
            return refuse("nearby transfer is no longer available");
        }
        if (!transfer->decision_pending || transfer->state >= 2) {
            return refuse("nearby transfer no longer awaits a receiver decision");
        }
        if (decision->destination_id &&
            std::ranges::none_of(lists.destinations, [&](const auto& d) {
                return d.id == *decision->destination_id;
            })) {
            return refuse("nearby destination is no longer available");
        }
        auto queued = queue_nearby(actions::NearbyDecideRequest{
            decision->transfer_id, decision->destination_id, decision->remember});
        if (!queued) {
            return queued;
        }
        w.set_status_message(i18n::message(decision->destination_id ? "files-nearby-accepted"
                                                                    : "files-nearby-declined"));
        return true;
    }

    // Retry (state 5) or cancel (states 2 and 3) of a listed transfer.
    Answer nearby_transfer_request(std::string_view payload, bool retry) {
        auto id = actions::decode_id(payload);
        if (!id) {
            return refuse(id.error());
        }
        const auto lists = nearby();
        const bool found = std::ranges::any_of(lists.transfers, [&](const auto& t) {
            return t.id == *id && (retry ? t.state == 5 : (t.state == 2 || t.state == 3));
        });
        if (!found) {
            return refuse(retry ? "nearby transfer is not retryable"
                                : "nearby transfer is not cancellable");
        }
        auto queued = retry ? queue_nearby(actions::NearbyRetryRequest{*id})
                            : queue_nearby(actions::NearbyCancelRequest{*id});
        if (!queued) {
            return queued;
        }
        w.set_status_message(
            i18n::message(retry ? "files-nearby-retrying" : "files-nearby-cancelled"));
        return true;
    }

    // Runs the commands a control's press pushed, as the window loop would; the first that
    // refuses (or fails) gives the answer.
    Answer run_pushed_commands() {
        std::optional<std::string> refusal;
        for (AppCommand& command : w.queue_.take_all()) {
            if (auto ran = w.execute(std::move(command)); !ran && !refusal) {
                refusal = std::move(ran.error());
            }
        }
        if (refusal) {
            return refuse(*refusal);
        }
        return true;
    }

    // A control press or a segment choice: the retry button first, then the root's children in
    // order. A control that is hidden (the retry button without an error card) or disabled is
    // refused before anything runs, as a disabled button refuses its own press.
    Answer control_invoke(uint8_t type, std::string_view id, std::string_view payload) {
        morv_ui::ResourceInvocation inv{type, std::string(id), std::string(payload), {}};
        struct Candidate {
            morv_ui::Widget* widget;
            bool shown;
        };
        std::vector<Candidate> candidates{{w.retry_button_.get(), w.error_card_shown()}};
        for (morv_ui::Widget* child : w.children_mut()) {
            candidates.push_back({child, true});
        }
        const std::optional<std::string> control = named_control(id, payload);
        for (const Candidate& candidate : candidates) {
            if (candidate.widget == nullptr) {
                continue;
            }
            if (control) {
                if (const morv_ui::Widget* found = find_control(*candidate.widget, *control);
                    found && (!candidate.shown || !found->is_enabled())) {
                    return refuse(kControlDisabled);
                }
            }
            auto outcome = candidate.widget->invoke_resource_operation_v2(true, inv);
            if (outcome.kind != morv_ui::InvokeOutcome::Kind::Handled || !outcome.result) {
                continue;
            }
            if (outcome.result->refused) {
                return refuse(outcome.result->refusal);
            }
            // The press waits in its control: run it, then the commands it pushed.
            for (int n = 0; n < 64; ++n) {
                auto press = w.take_control_invocation();
                if (!press) {
                    break;
                }
                press->run();
            }
            return run_pushed_commands();
        }
        return false;
    }

    Answer dispatch(uint8_t type, std::string_view id, std::string_view payload) {
        if (type == 1 && id == "files.refresh") {
            // Nothing in the answer depends on the new listing.
            actions::after_answer([&window = w] { window.reload(); });
            return true;
        }
        if (id == morv_actions::kControlInvokeAction) {
            return control_invoke(type, id, payload);
        }
        if (id == morv_actions::kSegmentedSelectAction) {
            // A segment choice changes the view only; one sent as an effect is refused.
            if (declared_type(type) != OperationType::ViewOrNavigation) {
                return refuse("a segment choice changes the view and is no effect");
            }
            return control_invoke(type, id, payload);
        }
        if (type == 0) {
            if (id == "files.folder-command") {
                return folder_command(type, payload);
            }
            if (id == "files.entry-command") {
                return entry_command_action(type, payload);
            }
            return false;
        }
        if (type == 1) {
            if (id == "files.new-folder") {
                return new_folder(payload);
            }
            if (id == "files.new-from-template") {
                return new_from_template(payload);
            }
            if (id == "files.paste") {
                return paste();
            }
            if (id == "files.folder-command") {
                return folder_command(type, payload);
            }
            if (id == "files.entry-command") {
                return entry_command_action(type, payload);
            }
            if (id == "files.nearby-send") {
                return nearby_send(payload);
            }
            if (id == "files.nearby-decide") {
                return nearby_decide(payload);
            }
            if (id == "files.nearby-retry") {
                return nearby_transfer_request(payload, true);
            }
            if (id == "files.nearby-cancel") {
                return nearby_transfer_request(payload, false);
            }
            if (id == "files.rename") {
                return rename(payload);
            }
            if (id == "files.share-link") {
                return share_link(payload);
            }
            return false;
        }
        if (id == "files.open") {
            return open(payload);
        }
        if (id == "files.reveal-record") {
            return reveal_record(payload);
        }
        if (id == "files.remote-account") {
            return remote_account(payload);
        }
        if (id == "files.folder-command") {
            return folder_command(type, payload);
        }
        if (id == "files.entry-command") {
            return entry_command_action(type, payload);
        }
        return false;
    }
};

std::expected<bool, std::string> FileExplorerWidget::invoke_action(uint8_t operation_type,
                                                                   std::string_view id,
                                                                   std::string_view payload) {
    Answer answer = ActionDispatch{*this}.dispatch(operation_type, id, payload);
    if (answer && *answer) {
        structure_dirty_ = true;
    }
    return answer;
}

morv_ui::InvokeAnswer
FileExplorerWidget::invoke_resource_operation(bool, const morv_ui::ResourceInvocation& inv) {
    auto answer = invoke_action(inv.operation_type, inv.action_id, inv.payload);
    if (!answer) {
        return {morv_ui::InvokeResult::refuse(std::move(answer.error())), true};
    }
    if (*answer) {
        return {morv_ui::InvokeResult::done(), true};
    }
    return {std::nullopt, false};
}

} // namespace file_explorer

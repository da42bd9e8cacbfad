// Nearby send in the window: the context through which the nearby session shows dialogs and
// status texts and ends an invoked send; the menus of devices and destinations, whose items
// are commands; the commands, each handed to the session; and the lists and requests of the
// published actions, served by the session's client unless a service stands in.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "menus/open_menus.hpp"
#include "nearby/nearby_panels.hpp"
#include "nearby/nearby_session.hpp"
#include "panels/panel_geometry.hpp"

namespace file_explorer {
using jobs::FinishedOperation;
using jobs::RunningOperationKind;
using panels::ModalPanel;
using panels::panel_action_button_rect;

using nearby::NearbyEvent;

// Each callback captures this, so the session may call them only while this widget lives. Together
// they are the session's only way to reach the window: status and failure texts, panels, redraws,
// the device menu and the end of an invoked send.
nearby::NearbySessionContext FileExplorerWidget::nearby_context() {
    return {
        .status = [this](std::string text) { set_status_message(std::move(text)); },
        .failure = [this](std::string text) { set_failure_message(std::move(text)); },
        .open_panel = [this](ModalPanel panel) { open_panel(std::move(panel)); },
        .close_panel = [this] { close_panel(); },
        .update_panel =
            [this](ModalPanel panel) {
                // Replaces the panel only if one is still open. If the user closed it meanwhile,
                // the update is dropped rather than opening a dialog again.
                if (modal_panel_) {
                    modal_panel_ = std::move(panel);
                    structure_dirty_ = true;
                }
            },
        .changed = [this] { structure_dirty_ = true; },
        .panel_button = [this] { return panel_action_button_rect(bounds_, modal_panel_); },
        .show_devices =
            [this](const std::vector<nearby::NearbyDevice>& listed) {
                // The session's device listing arrives here, not in run(cmd::ShowNearbyDevices).
                // That command only asks the session.
                show_nearby_devices(listed);
            },
        .send_answered =
            [this](std::optional<std::string> error) {
                // Only an invoked send waits for this; a send from the menu has its status text.
                if (jobs_.operation_running()) {
                    // With no error, failure stays empty and the running NearbySend finishes as a
                    // success. With one, the error text goes under the key
                    // "files.nearby_send_failed".
                    std::optional<FinishedOperation::Failure> failure;
                    if (error) {
                        failure = FinishedOperation::Failure{"files.nearby_send_failed", *error};
                    }
                    jobs_.finish_running_operation(RunningOperationKind::NearbySend,
                                                   std::move(failure));
                }
            },
    };
}

// Builds one item per available device, each carrying a SendNearby with that device's id. Picking
// an item therefore runs run(cmd::SendNearby) below.
void FileExplorerWidget::show_nearby_devices(const std::vector<nearby::NearbyDevice>& listed) {
    std::vector<CommandMenuItem> items;
    for (const auto& device : listed) {
        if (device.available) {
            items.push_back(
                {i18n::message_with_args("files-nearby-send-to-device", {{"device", device.name}}),
                 cmd::SendNearby{device.id}, std::nullopt});
        }
    }
    // An empty listing and a listing with only unavailable devices end alike: a failure text and
    // no menu.
    if (items.empty()) {
        set_failure_message(i18n::message("files-nearby-no-devices"));
        return;
    }
    // The point is noted before the menu opens, so last_menu_request() reports where this menu
    // appeared.
    menus_->note_request(pointer_.at);
    open_command_menu(std::move(items), pointer_.at, pointer_.at.y);
    set_status_message(i18n::message("files-nearby-choose-device"));
}

// Opens nothing itself. The session is handed the current selection, and any menu comes back
// through the context's show_devices.
bool FileExplorerWidget::run(cmd::ShowNearbyDevices&) {
    nearby_->choose_device_for(selected_paths());
    return true;
}

// The selection is read when the command runs, not when the device menu was opened.
bool FileExplorerWidget::run(cmd::SendNearby& c) {
    nearby_->send_to(c.device_id, selected_paths());
    return true;
}

// Destinations come from the client's snapshot. When there are none, the command still counts as
// handled (true) and only a failure text shows.
bool FileExplorerWidget::run(cmd::ShowNearbyDestinations& c) {
    const auto& destinations = nearby_->client().snapshot().destinations;
    if (destinations.empty()) {
        set_failure_message(i18n::message("files-nearby-no-destinations"));
        return true;
    }
    // Each destination gives two items in a fixed order: save once (remember false), then save and
    // remember (true). For example, 3 destinations make 6 items.
    std::vector<CommandMenuItem> items;
    for (const auto& destination : destinations) {
        const i18n::MessageArgs args = {{"destination", destination.label}};
        items.push_back({i18n::message_with_args("files-nearby-save-to-destination", args),
                         cmd::AcceptNearby{c.transfer_id, {destination.id, false}}, std::nullopt});
        items.push_back({i18n::message_with_args("files-nearby-save-and-remember", args),
                         cmd::AcceptNearby{c.transfer_id, {destination.id, true}}, std::nullopt});
    }
    // Where the offer dialog's button was: the dialog is closed by the press that got here.
    const morv_ui::Rect anchor = nearby_->offer_anchor().value_or(
        morv_ui::Rect{pointer_.at.x, pointer_.at.y, pointer_.at.x, pointer_.at.y});
    // The menu hangs from the anchor's bottom-left, with the anchor's top as the third argument.
    // With the fallback rectangle at the pointer, left/bottom/top all collapse to pointer_.at,
    // matching show_nearby_devices.
    open_command_menu(std::move(items), {anchor.left, anchor.bottom}, anchor.top);
    set_status_message(i18n::message("files-nearby-choose-destination"));
    return true;
}

bool FileExplorerWidget::run(cmd::AcceptNearby& c) {
    // The command's decision is split into destination and remember flag for the session.
    nearby_->accept(c.transfer_id, c.decision.destination, c.decision.remember);
    return true;
}

bool FileExplorerWidget::run(cmd::RetryNearby& c) {
    nearby_->retry(c.transfer_id);
    return true;
}

bool FileExplorerWidget::run(cmd::CancelNearby& c) {
    nearby_->cancel(c.transfer_id);
    return true;
}

bool FileExplorerWidget::run(cmd::DeclineNearby&) {
    nearby_->decline_offer();
    return true;
}

// Unlike the other nearby commands, this passes on the session's own answer. The command can
// therefore be reported as not handled.
bool FileExplorerWidget::run(cmd::ShowNearbyTransfer& c) {
    return nearby_->show_transfer(c.transfer_id);
}

// A service in services_.nearby replaces the snapshot entirely. Otherwise the three lists are
// copied from the client's current snapshot, in snapshot order.
actions::NearbyLists FileExplorerWidget::published_nearby() const {
    if (services_.nearby) {
        return services_.nearby();
    }
    const auto& snapshot = nearby_->client().snapshot();
    actions::NearbyLists lists;
    for (const auto& t : snapshot.transfers) {
        // Field order must match the action list's entry type: name, id, pending decision, state.
        lists.transfers.push_back({t.file_name, t.id, t.decision_pending, t.state});
    }
    for (const auto& d : snapshot.destinations) {
        lists.destinations.push_back({d.label, d.id});
    }
    for (const auto& d : snapshot.devices) {
        lists.devices.push_back({d.name, d.id, d.available});
    }
    return lists;
}

std::expected<void, std::string>
FileExplorerWidget::queue_published_nearby(const actions::NearbyRequest& request) {
    // As with the lists, a queue service takes over every request kind.
    if (services_.queue_nearby) {
        return services_.queue_nearby(request);
    }
    // One overload per request kind. std::visit does not compile if a request alternative has no
    // overload. Only a send can fail from here, with the client's error; decide, retry and cancel
    // always return success. A decision goes through the session, while the other kinds go
    // straight to the client.
    struct Queue {
        nearby::NearbySession& session;
        nearby::NearbyClient& client;
        std::expected<void, std::string> operator()(const actions::NearbySendRequest& r) {
            return client.send_to_device(r.file, r.device_id);
        }
        std::expected<void, std::string> operator()(const actions::NearbyDecideRequest& r) {
            session.decide(r.transfer_id, r.destination_id, r.remember);
            return {};
        }
        std::expected<void, std::string> operator()(const actions::NearbyRetryRequest& r) {
            client.retry(r.transfer_id);
            return {};
        }
        std::expected<void, std::string> operator()(const actions::NearbyCancelRequest& r) {
            client.cancel(r.transfer_id);
            return {};
        }
    };
    // The visitor holds references into nearby_ and lives only for this one call.
    return std::visit(Queue{*nearby_, nearby_->client()}, request);
}

} // namespace file_explorer

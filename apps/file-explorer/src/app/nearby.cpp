// Nearby send in the window: the commands that choose a device, send, and accept, decline,
// retry or cancel a transfer; the two operations through which the toolkit host carries the
// requests and replies; and what the window shows for each event of the nearby client (a
// device menu, the offer and failed-transfer dialogs, status texts, the result of an invoked
// send).
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "nearby/nearby_panels.hpp"

namespace file_explorer {

using nearby::NearbyEvent;

namespace {

bool is_running(uint8_t state) {
    return state == runtime_collab::transfer_state::kQueued ||
           state == runtime_collab::transfer_state::kSending;
}

} // namespace

const nearby::NearbyClient& FileExplorerWidget::nearby() const {
    return nearby_;
}

std::vector<runtime_collab::HostMessage> FileExplorerWidget::nearby_tick() {
    const auto now = clock_->now();
    apply_nearby_events(nearby_.expire_pending(now));
    nearby_.poll_status(now);
    return nearby_.take_outbox();
}

void FileExplorerWidget::handle_nearby_message(const runtime_collab::HostMessage& message) {
    apply_nearby_events(nearby_.handle_reply(message));
}

void FileExplorerWidget::nearby_panel_leaving() {
    if (offer_panel_) {
        // Closed or replaced without a decision: the offer comes back after a pause.
        nearby_.offer_dismissed(*offer_panel_);
        offer_panel_.reset();
    }
}

void FileExplorerWidget::show_nearby_devices(const std::vector<nearby::NearbyDevice>& listed) {
    std::vector<CommandMenuItem> items;
    for (const auto& device : listed) {
        if (device.available) {
            items.push_back(
                {i18n::message_with_args("files-nearby-send-to-device", {{"device", device.name}}),
                 cmd::SendNearby{device.id}, std::nullopt});
        }
    }
    if (items.empty()) {
        set_status_message(i18n::message("files-nearby-no-devices"));
        return;
    }
    menus_.note_request(pointer_);
    open_command_menu(std::move(items), pointer_, pointer_.y);
    set_status_message(i18n::message("files-nearby-choose-device"));
}

void FileExplorerWidget::apply_nearby_events(std::vector<NearbyEvent> events) {
    if (events.empty()) {
        return; // most polls change nothing: no new layout for them
    }
    for (auto& event : events) {
        if (auto* devices = std::get_if<NearbyEvent::ShowDevices>(&event.value)) {
            show_nearby_devices(devices->devices);
        } else if (auto* offer = std::get_if<NearbyEvent::Offer>(&event.value)) {
            // The same offer shown again (it was withdrawn and came back) is no dismissal.
            if (offer_panel_ == offer->transfer.id) {
                offer_panel_.reset();
            }
            open_panel(nearby::offer_panel(offer->transfer, offer->destinations.size()));
            offer_panel_ = offer->transfer.id;
            if (auto button = panel_action_button_rect(bounds_, modal_panel_)) {
                offer_anchor_ = *button;
            }
        } else if (auto* failed = std::get_if<NearbyEvent::TransferFailed>(&event.value)) {
            open_panel(nearby::failed_panel(failed->transfer));
        } else if (auto* status = std::get_if<NearbyEvent::Status>(&event.value)) {
            set_status_message(std::move(status->text));
        } else if (auto* sent = std::get_if<NearbyEvent::SendResult>(&event.value)) {
            // Only an invoked send waits for this; a send from the menu has its status text.
            if (jobs_.operation_running()) {
                std::optional<FinishedOperation::Failure> failure;
                if (sent->error) {
                    failure = FinishedOperation::Failure{"files.nearby_send_failed", *sent->error};
                }
                jobs_.finish_running_operation(RunningOperationKind::NearbySend,
                                               std::move(failure));
            }
        }
    }
    structure_dirty_ = true;
}

bool FileExplorerWidget::run(cmd::ShowNearbyDevices&) {
    const auto paths = selected_paths();
    if (paths.size() != 1) {
        set_status_message(i18n::message("files-nearby-select-one"));
        return true;
    }
    nearby_send_source_ = paths.front();
    nearby_.clear_devices();
    set_status_message(i18n::message("files-nearby-loading-devices"));
    nearby_.request_devices();
    return true;
}

bool FileExplorerWidget::run(cmd::SendNearby& c) {
    std::optional<std::filesystem::path> path = nearby_send_source_;
    if (!path) {
        if (auto paths = selected_paths(); paths.size() == 1) {
            path = paths.front();
        }
    }
    if (!path) {
        set_status_message(i18n::message("files-nearby-select-one"));
        return true;
    }
    nearby_.clear_devices();
    status_.clear();
    if (auto queued = nearby_.send_to_device(*path, c.device_id); !queued) {
        set_status_message(std::move(queued.error()));
    } else {
        set_status_message(i18n::message("files-nearby-queueing"));
    }
    return true;
}

bool FileExplorerWidget::run(cmd::ShowNearbyDestinations& c) {
    const auto& destinations = nearby_.snapshot().destinations;
    if (destinations.empty()) {
        set_status_message(i18n::message("files-nearby-no-destinations"));
        return true;
    }
    std::vector<CommandMenuItem> items;
    for (const auto& destination : destinations) {
        const i18n::MessageArgs args = {{"destination", destination.label}};
        items.push_back({i18n::message_with_args("files-nearby-save-to-destination", args),
                         cmd::AcceptNearby{c.transfer_id, {destination.id, false}}, std::nullopt});
        items.push_back({i18n::message_with_args("files-nearby-save-and-remember", args),
                         cmd::AcceptNearby{c.transfer_id, {destination.id, true}}, std::nullopt});
    }
    // Where the offer dialog's button was: the dialog is closed by the press that got here.
    const morv_ui::Rect anchor =
        offer_anchor_.value_or(morv_ui::Rect{pointer_.x, pointer_.y, pointer_.x, pointer_.y});
    open_command_menu(std::move(items), {anchor.left, anchor.bottom}, anchor.top);
    set_status_message(i18n::message("files-nearby-choose-destination"));
    return true;
}

bool FileExplorerWidget::run(cmd::AcceptNearby& c) {
    nearby_.decide(c.transfer_id, c.decision.destination, c.decision.remember);
    close_panel();
    // A decision without a destination declines; saying "accepted" for it would be wrong.
    set_status_message(
        i18n::message(c.decision.destination ? "files-nearby-accepted" : "files-nearby-declined"));
    return true;
}

bool FileExplorerWidget::run(cmd::RetryNearby& c) {
    nearby_.retry(c.transfer_id);
    close_panel();
    set_status_message(i18n::message("files-nearby-retrying"));
    return true;
}

bool FileExplorerWidget::run(cmd::CancelNearby& c) {
    nearby_.cancel(c.transfer_id);
    set_status_message(i18n::message("files-nearby-cancelled"));
    return true;
}

bool FileExplorerWidget::run(cmd::DeclineNearby&) {
    if (auto offered = std::exchange(offer_panel_, std::nullopt)) {
        nearby_.decline(*offered);
        set_status_message(i18n::message("files-nearby-declined"));
    }
    close_panel();
    return true;
}

bool FileExplorerWidget::run(cmd::ShowNearbyTransfer& c) {
    for (const auto& transfer : nearby_.snapshot().transfers) {
        if (transfer.id == c.transfer_id && is_running(transfer.state)) {
            open_panel(nearby::running_panel(transfer));
            return true;
        }
    }
    // Ended since the menu was built: its last state was said in the status line.
    return false;
}

actions::NearbyLists FileExplorerWidget::published_nearby() const {
    if (services_.nearby) {
        return services_.nearby();
    }
    const auto& snapshot = nearby_.snapshot();
    actions::NearbyLists lists;
    for (const auto& t : snapshot.transfers) {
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
    if (services_.queue_nearby) {
        return services_.queue_nearby(request);
    }
    struct Queue {
        nearby::NearbyClient& client;
        std::expected<void, std::string> operator()(const actions::NearbySendRequest& r) {
            return client.send_to_device(r.file, r.device_id);
        }
        std::expected<void, std::string> operator()(const actions::NearbyDecideRequest& r) {
            client.decide(r.transfer_id, r.destination_id, r.remember);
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
    return std::visit(Queue{nearby_}, request);
}

} // namespace file_explorer

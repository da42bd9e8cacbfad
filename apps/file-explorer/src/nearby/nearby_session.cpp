/*
 * Connects the socket watch, the NearbyClient and the window's context callbacks for one window.
 * On each turn of the loop, tick applies socket changes, drops replies that never came, may poll,
 * and returns the messages to send; handle_message applies the host's replies. It remembers which
 * offer dialog and which running-transfer dialog are open, so that panel_leaving can report an
 * offer closed without a decision, and replies can refresh or close the running dialog. Every call
 * is expected on the UI thread, alongside the client.
 */
#include "nearby/nearby_session.hpp"

#include "i18n/i18n.hpp"
#include "nearby/nearby_panels.hpp"

#include <utility>

namespace file_explorer::nearby {

namespace {

bool is_running(uint8_t state) {
    return state == runtime_collab::transfer_state::kQueued ||
           state == runtime_collab::transfer_state::kSending;
}

} // namespace

NearbySession::NearbySession(std::string app_id, std::shared_ptr<morv_base::Clock> clock,
                             NearbySessionContext context)
    : clock_(clock), context_(std::move(context)), client_(std::move(app_id), std::move(clock)) {}

// Drops the old watch before making a new one. No socket path means the host is treated as absent.
// A watch that cannot be made keeps the host counted present, so polling continues on its usual
// schedule.
void NearbySession::watch_host(const std::filesystem::path& socket, HostSocketWatch::Wake wake) {
    host_watch_.reset();
    if (socket.empty()) {
        client_.set_host_present(false, clock_->now());
        return;
    }
    auto watch = HostSocketWatch::create(socket, std::move(wake));
    if (!watch) {
        client_.set_host_present(true, clock_->now());
        return;
    }
    host_watch_ = std::move(*watch);
    client_.set_host_present(host_watch_->socket_present(), clock_->now());
}

// A socket change is applied before expiry and polling, so a poll made due by that change goes out
// in this same batch.
std::vector<runtime_collab::HostMessage> NearbySession::tick() {
    const auto now = clock_->now();
    if (host_watch_ && host_watch_->take_change()) {
        client_.set_host_present(host_watch_->socket_present(), now);
    }
    apply(client_.expire_pending(now));
    client_.poll_status(now);
    return client_.take_outbox();
}

// The running dialog is checked after each reply, since a status reply may have moved its transfer
// on.
void NearbySession::handle_message(const runtime_collab::HostMessage& message) {
    apply(client_.handle_reply(message));
    follow_running_panel();
}

void NearbySession::panel_leaving() {
    running_panel_.reset();
    if (offer_panel_) {
        // Closed or replaced without a decision: the offer comes back after a pause.
        client_.offer_dismissed(*offer_panel_);
        offer_panel_.reset();
    }
}

// Applies the events in order, then calls changed once for the whole batch.
void NearbySession::apply(std::vector<NearbyEvent> events) {
    if (events.empty()) {
        return; // most polls change nothing: no new layout for them
    }
    for (auto& event : events) {
        if (auto* devices = std::get_if<NearbyEvent::ShowDevices>(&event.value)) {
            context_.show_devices(devices->devices);
        } else if (auto* offer = std::get_if<NearbyEvent::Offer>(&event.value)) {
            // The same offer shown again (it was withdrawn and came back) is no dismissal.
            if (offer_panel_ == offer->transfer.id) {
                offer_panel_.reset();
            }
            context_.open_panel(offer_panel(offer->transfer, offer->destinations.size()));
            offer_panel_ = offer->transfer.id;
            if (auto button = context_.panel_button()) {
                offer_anchor_ = *button;
            }
        } else if (auto* failed = std::get_if<NearbyEvent::TransferFailed>(&event.value)) {
            context_.open_panel(failed_panel(failed->transfer));
        } else if (auto* status = std::get_if<NearbyEvent::Status>(&event.value)) {
            (status->failed ? context_.failure : context_.status)(std::move(status->text));
        } else if (auto* sent = std::get_if<NearbyEvent::SendResult>(&event.value)) {
            context_.send_answered(std::move(sent->error));
        }
    }
    // Runs once per non-empty batch, after all callbacks have been made.
    context_.changed();
}

// The chosen file is kept for send_to, so the send uses it even if the selection changes while the
// menu is open. The old device list is cleared before asking for a new one.
void NearbySession::choose_device_for(const std::vector<std::filesystem::path>& selected) {
    if (selected.size() != 1) {
        context_.failure(i18n::message("files-nearby-select-one"));
        return;
    }
    send_source_ = selected.front();
    client_.clear_devices();
    context_.status(i18n::message("files-nearby-loading-devices"));
    client_.request_devices();
}

// Prefers the file kept by choose_device_for, and falls back to a single current selection.
void NearbySession::send_to(const NearbyId& device,
                            const std::vector<std::filesystem::path>& selected) {
    std::optional<std::filesystem::path> path = send_source_;
    if (!path && selected.size() == 1) {
        path = selected.front();
    }
    if (!path) {
        context_.failure(i18n::message("files-nearby-select-one"));
        return;
    }
    client_.clear_devices();
    if (auto queued = client_.send_to_device(*path, device); !queued) {
        context_.failure(std::move(queued.error()));
    } else {
        context_.status(i18n::message("files-nearby-queueing"));
    }
}

// Unlike decide below, always closes the panel and always reports; it does not clear offer_panel_.
void NearbySession::accept(const NearbyId& transfer, std::optional<NearbyId> destination,
                           bool remember) {
    client_.decide(transfer, destination, remember);
    context_.close_panel();
    // A decision without a destination declines; saying "accepted" for it would be wrong.
    context_.status(i18n::message(destination ? "files-nearby-accepted" : "files-nearby-declined"));
}

void NearbySession::decide(const NearbyId& transfer, std::optional<NearbyId> destination,
                           bool remember) {
    client_.decide(transfer, destination, remember);
    // offer_panel_ is cleared before close_panel, so panel_leaving will not report this decided
    // offer as dismissed.
    if (offer_panel_ == transfer) {
        // Decided: its dialog must not offer a second decision.
        offer_panel_.reset();
        context_.close_panel();
    }
}

void NearbySession::retry(const NearbyId& transfer) {
    client_.retry(transfer);
    context_.close_panel();
    context_.status(i18n::message("files-nearby-retrying"));
}

void NearbySession::cancel(const NearbyId& transfer) {
    client_.cancel(transfer);
    context_.status(i18n::message("files-nearby-cancelled"));
}

// std::exchange clears offer_panel_ before close_panel, so the leaving dialog is not also reported
// as dismissed. Without an offer, this only closes the panel.
void NearbySession::decline_offer() {
    if (auto offered = std::exchange(offer_panel_, std::nullopt)) {
        client_.decline(*offered);
        context_.status(i18n::message("files-nearby-declined"));
    }
    context_.close_panel();
}

// Opens the dialog only for a listed transfer that is queued or sending, looked up in the last
// snapshot; otherwise it returns false.
bool NearbySession::show_transfer(const NearbyId& transfer) {
    for (const auto& listed : client_.snapshot().transfers) {
        if (listed.id == transfer && is_running(listed.state)) {
            running_shown_ = running_panel(listed);
            context_.open_panel(running_shown_);
            running_panel_ = transfer; // after the panel before it left
            return true;
        }
    }
    // Ended since the menu was built: its last state was said in the status line.
    return false;
}

// Compares only the texts, so an unchanged percent does not cause a panel update; the action and
// id stay the same for a given transfer.
void NearbySession::follow_running_panel() {
    if (!running_panel_) {
        return;
    }
    for (const auto& listed : client_.snapshot().transfers) {
        if (listed.id != *running_panel_ || !is_running(listed.state)) {
            continue;
        }
        panels::ModalPanel now = running_panel(listed);
        if (now.title != running_shown_.title || now.summary != running_shown_.summary ||
            now.lines != running_shown_.lines) {
            running_shown_ = now;
            context_.update_panel(std::move(now));
        }
        return;
    }
    // Ended (or no longer listed): its end was said in the status line.
    running_panel_.reset();
    // Closes the dialog once its transfer has ended or is no longer listed; running_panel_ was
    // cleared first.
    context_.close_panel();
}

} // namespace file_explorer::nearby

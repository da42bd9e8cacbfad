// Numbering nearby requests and turning the host's replies into events; see nearby_client.hpp.
#include "nearby/nearby_client.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <morv_base/utf8.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace file_explorer::nearby {

namespace {

using runtime_collab::DeliveryError;
using runtime_collab::NearbyReplyMessage;
using runtime_collab::NearbyRequestMessage;
using runtime_collab::NearbyResponse;
namespace state = runtime_collab::transfer_state;

// Given as the error of a send's SendResult when the host answers a Send with neither Queued nor
// Rejected; the status line gets the localized unexpected text instead.
constexpr const char* kUnexpected = "Nearby Send returned an unexpected response";
// Used twice when a request runs out of time: as a Send's SendResult error, and as the error shown
// inside the unavailable status text.
constexpr const char* kNoAnswer = "the nearby host did not answer";

// An event that only reports; NearbySession hands it to the context's status callback.
NearbyEvent status(std::string text) {
    return {NearbyEvent::Status{std::move(text)}};
}

// Same as status() but with the failed flag set, which makes NearbySession route the text to the
// context's failure callback.
NearbyEvent failure(std::string text) {
    return {NearbyEvent::Status{std::move(text), true}};
}

// The host's error goes through i18n::shown_text before it is put into the message; rejected_text
// below inserts its reason unchanged.
std::string unavailable_text(std::string_view error) {
    return i18n::message_with_args("files-nearby-status-unavailable",
                                   {{"error", i18n::shown_text(error)}});
}

std::string rejected_text(std::string_view reason) {
    return i18n::message_with_args("files-nearby-status-refused", {{"reason", reason}});
}

// The status line's text of an answer the client cannot read (the send's caller gets
// kUnexpected itself).
NearbyEvent unexpected_status() {
    return failure(i18n::message("files-nearby-status-unexpected"));
}

// Both kinds are answered with a snapshot. Only ChooserStatus opens the device menu, and only
// BackgroundStatus has its repeated errors silenced and is dropped quietly when it expires.
bool is_status_kind(PendingKind kind) {
    return kind == PendingKind::BackgroundStatus || kind == PendingKind::ChooserStatus;
}

} // namespace

// Multiplies before dividing so whole percents are kept: 50 of 200 bytes gives 5000 / 200 = 25. A
// done count above max / 100 would wrap when multiplied, so the product is held at max instead. A
// total of 0 gives 0 rather than dividing by zero.
std::string sending_text(const NearbyTransfer& transfer) {
    uint64_t percent = 0;
    if (transfer.total_bytes != 0) {
        constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
        const uint64_t product =
            transfer.done_bytes > kMax / 100 ? kMax : transfer.done_bytes * 100;
        percent = product / transfer.total_bytes;
    }
    return i18n::message_with_args("files-nearby-status-sending",
                                   {{"name", transfer.file_name}, {"percent", percent}});
}

// A first id of 0 is replaced by 1, so no request is ever numbered 0.
NearbyClient::NearbyClient(std::string app_id, std::shared_ptr<morv_base::Clock> clock,
                           uint64_t first_request_id)
    : app_id_(std::move(app_id)), clock_(std::move(clock)),
      next_id_(first_request_id == 0 ? 1 : first_request_id) {}

uint64_t NearbyClient::enqueue(PendingKind kind, NearbyRequest payload) {
    const uint64_t id = next_id_;
    // Wraps past 0: when next_id_ is max, this request gets max and the next one gets 1.
    next_id_ = next_id_ == std::numeric_limits<uint64_t>::max() ? 1 : next_id_ + 1;
    // The reply is awaited until now + 20 s. decided is filled only for a Decide, so that a failed
    // decision can let its offer be shown again.
    Pending pending{kind, clock_->now() + kReplyLifetime, std::nullopt};
    if (const auto* decide = std::get_if<NearbyRequest::Decide>(&payload.value)) {
        pending.decided = decide->transfer;
    }
    pending_[id] = pending;
    // Queued in call order; nothing reaches the host until take_outbox hands the batch over.
    outbox_.push_back({NearbyRequestMessage{app_id_, std::move(payload), id}});
    return id;
}

void NearbyClient::request_devices() {
    enqueue(PendingKind::ChooserStatus, {NearbyRequest::Status{}});
}

// A linear scan over the requests still awaiting an answer.
bool NearbyClient::has_pending(PendingKind kind) const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](const auto& entry) { return entry.second.kind == kind; });
}

bool NearbyClient::polls() const {
    return host_present_ || poll_after_leaving_;
}

// Three gates: polling must be due at all, the interval must have passed, and no earlier
// background poll may still be unanswered (expiry clears a lost one). Clearing poll_after_leaving_
// means only one poll follows the host's departure.
void NearbyClient::poll_status(morv_base::MonoInstant now) {
    if (!polls() || now < next_poll_ || has_pending(PendingKind::BackgroundStatus)) {
        return;
    }
    poll_after_leaving_ = false;
    next_poll_ = now + kPollInterval;
    enqueue(PendingKind::BackgroundStatus, {NearbyRequest::Status{}});
}

// A repeated report of the same presence leaves the schedule untouched. Setting next_poll_ to now
// makes the next poll_status send at once if polling is due.
void NearbyClient::set_host_present(bool present, morv_base::MonoInstant now) {
    if (present == host_present_) {
        return;
    }
    host_present_ = present;
    // One last poll empties what the host listed; with nothing listed there is nothing to empty.
    poll_after_leaving_ = !present && (!snapshot_.transfers.empty() || !snapshot_.devices.empty() ||
                                       !snapshot_.destinations.empty());
    next_poll_ = now;
}

std::expected<void, std::string> NearbyClient::send_to_device(const std::filesystem::path& file,
                                                              const NearbyId& device) {
    // Checks the raw bytes of the native path, since the host receives it as text.
    if (!morv_base::is_valid_utf8(file.native())) {
        return std::unexpected(rejected_text("the file's path is not valid text"));
    }
    enqueue(PendingKind::Send, {NearbyRequest::Send{device, file.native()}});
    return {};
}

void NearbyClient::decide(const NearbyId& transfer, std::optional<NearbyId> destination,
                          bool remember) {
    // Another offer's dialog stays on screen; only this one's is decided.
    if (offer_on_screen_ == transfer) {
        offer_on_screen_.reset();
    }
    // The decided offer stops resting and is marked decided, so status_reply does not offer it
    // again until the host stops listing it or decision_failed removes the mark.
    resting_offers_.erase(transfer);
    decided_.insert(transfer);
    enqueue(PendingKind::Decide, {NearbyRequest::Decide{destination, remember, transfer}});
}

void NearbyClient::decline(const NearbyId& transfer) {
    // A decline is a decision with no destination and nothing remembered.
    decide(transfer, std::nullopt, false);
}

void NearbyClient::retry(const NearbyId& transfer) {
    enqueue(PendingKind::Retry, {NearbyRequest::Retry{transfer}});
}

void NearbyClient::cancel(const NearbyId& transfer) {
    enqueue(PendingKind::Cancel, {NearbyRequest::Cancel{transfer}});
}

std::vector<HostMessage> NearbyClient::take_outbox() {
    // Hands over every queued message in order and leaves the outbox empty.
    return std::exchange(outbox_, {});
}

// Only the offer now on screen can be dismissed; a stale id is ignored. It then rests until now +
// 30 s, after which status_reply drops the rest and may show it again.
void NearbyClient::offer_dismissed(const NearbyId& transfer) {
    if (offer_on_screen_ != transfer) {
        return;
    }
    offer_on_screen_.reset();
    resting_offers_[transfer] = clock_->now() + kDismissedOfferPause;
}

std::vector<NearbyDevice> NearbyClient::available_devices() const {
    std::vector<NearbyDevice> out;
    for (const auto& device : snapshot_.devices) {
        if (device.available) {
            out.push_back(device);
        }
    }
    return out;
}

// The earlier of the next poll (counted only while polls are due and no background poll is
// unanswered) and the earliest expiry. Example: poll at t=4 s, a request expiring at t=3 s, so the
// wake is at 3 s. None when neither applies.
std::optional<morv_base::MonoInstant> NearbyClient::next_wake() const {
    std::optional<morv_base::MonoInstant> wake;
    if (polls() && !has_pending(PendingKind::BackgroundStatus)) {
        wake = next_poll_;
    }
    for (const auto& [id, pending] : pending_) {
        if (!wake || pending.expires < *wake) {
            wake = pending.expires;
        }
    }
    return wake;
}

// A request expires once now reaches its deadline. erase returns the next iterator, which keeps
// the walk valid.
std::vector<NearbyEvent> NearbyClient::expire_pending(morv_base::MonoInstant now) {
    std::vector<NearbyEvent> events;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now < it->second.expires) {
            ++it;
            continue;
        }
        const PendingKind kind = it->second.kind;
        // Called before erase while the entry still exists; an expired Decide lets its offer come
        // back.
        decision_failed(it->second);
        it = pending_.erase(it);
        if (kind == PendingKind::BackgroundStatus) {
            continue; // the next poll asks again
        }
        if (kind == PendingKind::Send) {
            events.push_back({NearbyEvent::SendResult{std::string(kNoAnswer)}});
        }
        // Every kind but BackgroundStatus, Send included, also puts a failure text in the status
        // line.
        events.push_back(failure(unavailable_text(kNoAnswer)));
    }
    return events;
}

void NearbyClient::decision_failed(const Pending& pending) {
    if (pending.decided) {
        decided_.erase(*pending.decided);
    }
}

void NearbyClient::announce(const NearbyTransfer& transfer, std::vector<NearbyEvent>& events) {
    // try_emplace records a transfer seen for the first time, so it is always announced; a known
    // one is announced only when its state differs from the recorded one.
    auto [seen, inserted] = last_state_.try_emplace(transfer.id, transfer.state);
    if (!inserted) {
        if (seen->second == transfer.state) {
            return;
        }
        seen->second = transfer.state;
    }
    // Ended transfers go into a history trimmed from the oldest end to kMaxFinished (32) entries.
    if (runtime_collab::is_final_state(transfer.state)) {
        finished_.push_back(transfer);
        while (finished_.size() > kMaxFinished) {
            finished_.pop_front();
        }
    }
    switch (transfer.state) {
    case state::kQueued:
        events.push_back(status(i18n::message_with_args(
            "files-nearby-status-queued",
            {{"name", transfer.file_name}, {"device", transfer.device_name}})));
        break;
    case state::kSending:
        events.push_back(status(sending_text(transfer)));
        break;
    case state::kCompleted:
        events.push_back(status(i18n::message_with_args("files-nearby-status-completed",
                                                        {{"name", transfer.file_name}})));
        break;
    case state::kFailed:
        events.push_back({NearbyEvent::TransferFailed{transfer}});
        events.push_back(failure(
            i18n::message_with_args("files-nearby-status-failed", {{"name", transfer.file_name}})));
        break;
    case state::kCancelled:
        events.push_back(status(i18n::message_with_args("files-nearby-status-cancelled",
                                                        {{"name", transfer.file_name}})));
        break;
    // Any other state, offers among them, adds no event here.
    default: // offers are shown as dialogs, not texts
        break;
    }
}

// Replaces the snapshot as a whole, trims per-transfer memory to the ids the host still lists,
// then shows at most one offer and announces state changes in the host's list order.
std::vector<NearbyEvent> NearbyClient::status_reply(PendingKind kind,
                                                    NearbyTransferStatus snapshot) {
    std::vector<NearbyEvent> events;
    snapshot_ = std::move(snapshot);
    const auto now = clock_->now();

    std::set<NearbyId> listed;
    for (const auto& transfer : snapshot_.transfers) {
        listed.insert(transfer.id);
    }
    // An offer the host no longer lists counts as withdrawn, which frees the dialog slot for
    // another offer.
    if (offer_on_screen_ && !listed.contains(*offer_on_screen_)) {
        offer_on_screen_.reset();
    }
    // Only what the host still lists is remembered, so the maps stay as small as its list.
    std::erase_if(last_state_, [&](const auto& entry) { return !listed.contains(entry.first); });
    std::erase_if(decided_, [&](const NearbyId& id) { return !listed.contains(id); });
    // A rest also ends once its time has come, that is when now is at or past the stored instant.
    std::erase_if(resting_offers_, [&](const auto& entry) {
        return !listed.contains(entry.first) || !(now < entry.second);
    });

    if (kind == PendingKind::ChooserStatus) {
        events.push_back({NearbyEvent::ShowDevices{snapshot_.devices}});
    }
    for (const auto& transfer : snapshot_.transfers) {
        // The first eligible offer in list order takes the slot. Example: offers A and B wait with
        // none on screen, so A is shown and B waits until A is decided, dismissed or withdrawn.
        if (runtime_collab::is_offer_state(transfer.state) && !offer_on_screen_ &&
            !resting_offers_.contains(transfer.id) && !decided_.contains(transfer.id)) {
            offer_on_screen_ = transfer.id;
            events.push_back({NearbyEvent::Offer{transfer, snapshot_.destinations}});
        }
        announce(transfer, events);
    }
    return events;
}

// Messages that are not replies, and replies whose id is not pending (already expired, or never
// sent), give no events.
std::vector<NearbyEvent> NearbyClient::handle_reply(const HostMessage& message) {
    const auto* reply = std::get_if<NearbyReplyMessage>(&message.value);
    if (reply == nullptr) {
        return {};
    }
    const auto found = pending_.find(reply->request_id);
    if (found == pending_.end()) {
        return {};
    }
    // Copied before erase, because the iterator and the reference into the map become invalid
    // after it.
    const Pending pending = found->second;
    const PendingKind kind = pending.kind;
    pending_.erase(found);

    // A delivery error undoes a decision's mark. A Send also gets its SendResult, and every kind
    // ends with a failure text unless it is silenced below.
    if (const auto* error = std::get_if<DeliveryError>(&reply->result)) {
        decision_failed(pending);
        std::vector<NearbyEvent> events;
        if (kind == PendingKind::BackgroundStatus) {
            // The first error text "X" from background polls is reported; "X" again on later polls
            // is silent until a background status succeeds and clears the memory.
            if (background_error_ == error->text) {
                return {};
            }
            background_error_ = error->text;
        }
        if (kind == PendingKind::Send) {
            events.push_back({NearbyEvent::SendResult{error->text}});
        }
        events.push_back(failure(unavailable_text(error->text)));
        return events;
    }
    const auto& response = std::get<NearbyResponse>(reply->result);
    const auto* rejected = std::get_if<NearbyResponse::Rejected>(&response.value);

    // For status kinds, only a Status answer replaces the snapshot; a rejection or any other
    // answer leaves it unchanged and produces one failure text.
    if (is_status_kind(kind)) {
        if (const auto* got = std::get_if<NearbyResponse::Status>(&response.value)) {
            if (kind == PendingKind::BackgroundStatus) {
                background_error_.reset();
            }
            return status_reply(kind, got->snapshot);
        }
        if (rejected != nullptr) {
            return {failure(rejected_text(rejected->reason))};
        }
        return {unexpected_status()};
    }
    // A Send always answers its caller with a SendResult first, then a status text.
    if (kind == PendingKind::Send) {
        if (std::holds_alternative<NearbyResponse::Queued>(response.value)) {
            return {{NearbyEvent::SendResult{}},
                    status(i18n::message("files-nearby-status-queued-securely"))};
        }
        if (rejected != nullptr) {
            return {{NearbyEvent::SendResult{rejected->reason}},
                    failure(rejected_text(rejected->reason))};
        }
        // Still an answer: an invoked send that waits for it must not stay running for ever.
        return {{NearbyEvent::SendResult{std::string(kUnexpected)}}, unexpected_status()};
    }
    // For Decide, Cancel and Retry, Accepted gives no event. Any other answer undoes a decision's
    // mark, which matters only for a Decide.
    if (std::holds_alternative<NearbyResponse::Accepted>(response.value)) {
        return {};
    }
    decision_failed(pending);
    if (rejected != nullptr) {
        return {failure(rejected_text(rejected->reason))};
    }
    return {unexpected_status()};
}

} // namespace file_explorer::nearby

#pragma once
// NearbyClient: the window's side of nearby send. It numbers the requests that the toolkit
// host carries to the suite's nearby host, remembers what each one was for, keeps the last
// status snapshot and turns the host's replies into events for the root widget (a device
// menu, an offer dialog, a failed-transfer dialog, status texts, the result of a send).
// Everything runs on the UI thread; time comes from the injected monotonic clock.
//
// Beyond numbering and dispatch it keeps three promises a window needs:
// - status is polled at most every 2 seconds and never while a background poll is still
//   unanswered; a request whose reply never comes is given up after kReplyLifetime, so a
//   lost reply cannot stop the polling for good;
// - while the host is known to be away (its socket is not there), nothing is polled; when it
//   comes or goes, status is polled at once (its going empties the snapshot);
// - one offer dialog at a time: a second waiting offer is shown only after the first was
//   decided, dismissed or withdrawn, so two offers never take turns reopening the dialog; a
//   decided offer is not shown again while the host still lists it as waiting (unless the
//   host refuses the decision);
// - an offer dismissed without a decision rests for kDismissedOfferPause and is then offered
//   again, instead of being hidden for as long as the host keeps it;
// - transfer texts only when a transfer's state changes.
#include <morv_base/clock.hpp>
#include <runtime_collab/host_message.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::nearby {

using runtime_collab::HostMessage;
using runtime_collab::NearbyDestination;
using runtime_collab::NearbyDevice;
using runtime_collab::NearbyId;
using runtime_collab::NearbyRequest;
using runtime_collab::NearbyTransfer;
using runtime_collab::NearbyTransferStatus;

// What a pending request was for.
enum class PendingKind : uint8_t {
    BackgroundStatus = 0,
    ChooserStatus = 1,
    Send = 2,
    Decide = 3,
    Cancel = 4,
    Retry = 5,
};

struct NearbyEvent {
    struct ShowDevices {
        std::vector<NearbyDevice> devices;
        bool operator==(const ShowDevices&) const = default;
    };
    struct Offer {
        NearbyTransfer transfer;
        std::vector<NearbyDestination> destinations;
        bool operator==(const Offer&) const = default;
    };
    struct TransferFailed {
        NearbyTransfer transfer;
        bool operator==(const TransferFailed&) const = default;
    };
    struct Status {
        std::string text;
        bool failed = false; // it says why something did not happen
        bool operator==(const Status&) const = default;
    };
    struct SendResult {
        std::optional<std::string> error; // none: queued
        bool operator==(const SendResult&) const = default;
    };
    std::variant<ShowDevices, Offer, TransferFailed, Status, SendResult> value;
    bool operator==(const NearbyEvent&) const = default;
};

class NearbyClient {
public:
    static constexpr std::chrono::seconds kPollInterval{2};
    static constexpr std::chrono::seconds kReplyLifetime{20};
    static constexpr std::chrono::seconds kDismissedOfferPause{30};
    static constexpr size_t kMaxFinished = 32;

    // `app_id`: the application's reverse-domain identifier, sent with every request.
    NearbyClient(std::string app_id, std::shared_ptr<morv_base::Clock> clock,
                 uint64_t first_request_id = 1);

    // Gives the request the next id, records what it is for and queues it for the host.
    uint64_t enqueue(PendingKind kind, NearbyRequest payload);
    // A status request for the device chooser.
    void request_devices();
    // A background status request when one is due and none is unanswered.
    void poll_status(morv_base::MonoInstant now);
    // Whether the host is there to ask (assumed until told otherwise). A change makes the
    // next poll due at once; while it is away, no more than that one poll is sent.
    void set_host_present(bool present, morv_base::MonoInstant now);
    bool host_present() const { return host_present_; }
    // Refuses a path that is not valid UTF-8 text (the host takes the path as text).
    std::expected<void, std::string> send_to_device(const std::filesystem::path& file,
                                                    const NearbyId& device);
    // Accept into a destination (none: decline). Clears the offer on screen.
    void decide(const NearbyId& transfer, std::optional<NearbyId> destination, bool remember);
    void decline(const NearbyId& transfer);
    void retry(const NearbyId& transfer);
    void cancel(const NearbyId& transfer);

    // Every queued message, oldest first; the outbox is empty afterwards.
    std::vector<HostMessage> take_outbox();
    // The events of one message from the host; nothing for anything but a reply to a
    // pending request.
    std::vector<NearbyEvent> handle_reply(const HostMessage& message);
    // Gives up the requests whose reply did not arrive within kReplyLifetime; a background
    // poll goes quietly, the others say that the host did not answer.
    std::vector<NearbyEvent> expire_pending(morv_base::MonoInstant now);
    // The offer dialog of this transfer went away without a decision.
    void offer_dismissed(const NearbyId& transfer);

    // When the window must turn next for this client: the next status poll, or the time the
    // earliest unanswered request is given up.
    std::optional<morv_base::MonoInstant> next_wake() const;
    morv_base::MonoInstant next_status_poll() const { return next_poll_; }

    const NearbyTransferStatus& snapshot() const { return snapshot_; }
    // The devices of the last snapshot that can receive now.
    std::vector<NearbyDevice> available_devices() const;
    void clear_devices() { snapshot_.devices.clear(); }
    const std::deque<NearbyTransfer>& finished() const { return finished_; }
    std::optional<NearbyId> offer_on_screen() const { return offer_on_screen_; }
    uint64_t next_request_id() const { return next_id_; }
    size_t pending_count() const { return pending_.size(); }
    bool has_pending(PendingKind kind) const;

private:
    struct Pending {
        PendingKind kind;
        morv_base::MonoInstant expires;
        std::optional<NearbyId> decided; // the transfer a Decide request is about
    };
    // Whether background polls are due at all.
    bool polls() const;
    // A decision that did not go through: its offer may be shown again.
    void decision_failed(const Pending& pending);
    std::vector<NearbyEvent> status_reply(PendingKind kind, NearbyTransferStatus snapshot);
    // The text of a transfer that changed state (none for offers), and whether it failed.
    void announce(const NearbyTransfer& transfer, std::vector<NearbyEvent>& events);

    std::string app_id_;
    std::shared_ptr<morv_base::Clock> clock_;
    uint64_t next_id_;
    std::map<uint64_t, Pending> pending_;
    std::vector<HostMessage> outbox_;
    morv_base::MonoInstant next_poll_{};
    bool host_present_ = true;
    // The one poll still due after the host went away, which shows that it went.
    bool poll_after_leaving_ = false;
    NearbyTransferStatus snapshot_;
    std::map<NearbyId, uint8_t> last_state_;
    std::deque<NearbyTransfer> finished_;
    std::optional<NearbyId> offer_on_screen_;
    std::map<NearbyId, morv_base::MonoInstant> resting_offers_;
    std::set<NearbyId> decided_;
    // The last delivery error of a background poll that was announced: a host that keeps
    // failing the same way is reported once, not every 2 seconds.
    std::optional<std::string> background_error_;
};

// The status texts of transfers, as the host's states are shown.
std::string sending_text(const NearbyTransfer& transfer);

} // namespace file_explorer::nearby

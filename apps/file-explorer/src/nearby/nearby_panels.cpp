// The offer and failed-transfer dialogs; see nearby_panels.hpp.
#include "nearby/nearby_panels.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <limits>

namespace file_explorer::nearby {
using panels::ConfirmKind;
using panels::ModalPanel;

// With destinations, the confirm action is NearbyIncoming and NearbyDecline is the second; with
// none, NearbyDecline is the confirm action. Both carry the transfer id.
ModalPanel offer_panel(const NearbyTransfer& transfer, size_t destination_count) {
    ModalPanel panel;
    panel.title =
        i18n::message_with_args("files-nearby-offer-title", {{"device", transfer.device_name}});
    panel.summary =
        i18n::message_with_args("files-nearby-offer-summary", {{"name", transfer.file_name}});
    panel.lines.push_back(i18n::message("files-nearby-consent-detail"));
    // Zero destinations shows a notice in place of the count.
    panel.lines.push_back(destination_count == 0
                              ? i18n::message("files-nearby-no-destinations")
                              : i18n::message_with_args("files-nearby-destination-count",
                                                        {{"count", destination_count}}));
    panel.lines.push_back(
        i18n::message_with_args("files-nearby-offer-size", {{"bytes", transfer.total_bytes}}));
    if (destination_count > 0) {
        panel.confirm = ConfirmKind::NearbyIncoming;
        panel.second = ConfirmKind::NearbyDecline;
    } else {
        panel.confirm = ConfirmKind::NearbyDecline;
    }
    panel.confirm_id = transfer.id;
    return panel;
}

// Its single action, NearbyFailed, carries the transfer id so the handler knows which transfer to
// retry.
ModalPanel failed_panel(const NearbyTransfer& transfer) {
    ModalPanel panel;
    panel.title = i18n::message("files-nearby-failed-title");
    panel.summary = transfer.file_name;
    panel.lines.push_back(
        i18n::message_with_args("files-nearby-failed-device", {{"device", transfer.device_name}}));
    panel.lines.push_back(i18n::message("files-nearby-retry-detail"));
    panel.confirm = ConfirmKind::NearbyFailed;
    panel.confirm_id = transfer.id;
    return panel;
}

// Uses the same rounding and overflow guard as sending_text but caps the result at 100: 300 of 200
// bytes gives 150, which is shown as 100.
uint64_t percent_done(const NearbyTransfer& transfer) {
    if (transfer.total_bytes == 0) {
        return 0;
    }
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t product = transfer.done_bytes > kMax / 100 ? kMax : transfer.done_bytes * 100;
    return std::min<uint64_t>(product / transfer.total_bytes, 100);
}

// The summary reuses the offer's size message. follow_running_panel rebuilds this panel and
// compares its texts to decide whether to update the one on screen.
ModalPanel running_panel(const NearbyTransfer& transfer) {
    ModalPanel panel;
    panel.title =
        i18n::message_with_args("files-nearby-running-title", {{"name", transfer.file_name}});
    panel.summary =
        i18n::message_with_args("files-nearby-offer-size", {{"bytes", transfer.total_bytes}});
    panel.lines.push_back(i18n::message_with_args(
        "files-nearby-running-device",
        {{"device", transfer.device_name}, {"percent", percent_done(transfer)}}));
    panel.confirm = ConfirmKind::NearbyCancel;
    panel.confirm_id = transfer.id;
    return panel;
}

} // namespace file_explorer::nearby

// The offer and failed-transfer dialogs; see nearby_panels.hpp.
#include "nearby/nearby_panels.hpp"

#include "i18n/i18n.hpp"

namespace file_explorer::nearby {

ModalPanel offer_panel(const NearbyTransfer& transfer, size_t destination_count) {
    ModalPanel panel;
    panel.title =
        i18n::message_with_args("files-nearby-offer-title", {{"device", transfer.device_name}});
    panel.summary =
        i18n::message_with_args("files-nearby-offer-summary", {{"name", transfer.file_name}});
    panel.lines.push_back(i18n::message("files-nearby-consent-detail"));
    panel.lines.push_back(destination_count == 0
                              ? i18n::message("files-nearby-no-destinations")
                              : i18n::message_with_args("files-nearby-destination-count",
                                                        {{"count", destination_count}}));
    panel.lines.push_back(
        i18n::message_with_args("files-nearby-offer-size", {{"bytes", transfer.total_bytes}}));
    if (destination_count > 0) {
        panel.confirm = ConfirmKind::NearbyIncoming;
    }
    panel.confirm_id = transfer.id;
    return panel;
}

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

} // namespace file_explorer::nearby

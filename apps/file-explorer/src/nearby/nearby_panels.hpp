#pragma once
// The nearby dialogs: an incoming offer (who sends what, how large, where it could go, or
// decline it), a transfer that failed (with a retry) and a transfer under way (to cancel it).
// All are plain modal-panel values whose actions carry the transfer id.
#include "nearby/nearby_client.hpp"
#include "panels/modal_panel.hpp"

namespace file_explorer::nearby {

// Asks for a destination when there is at least one, with Decline beside it; without one,
// Decline is its only action.
panels::ModalPanel offer_panel(const NearbyTransfer& transfer, size_t destination_count);
panels::ModalPanel failed_panel(const NearbyTransfer& transfer);
// A transfer under way (queued or sending): with whom, how far, and a Cancel action.
panels::ModalPanel running_panel(const NearbyTransfer& transfer);
// The share of the transfer done, in whole percent (0 for a size of 0).
uint64_t percent_done(const NearbyTransfer& transfer);

} // namespace file_explorer::nearby

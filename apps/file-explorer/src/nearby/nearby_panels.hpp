#pragma once
// The two nearby dialogs: an incoming offer (who sends what, how large, where it could go)
// and a transfer that failed (with a retry). Both are plain modal-panel values whose
// confirmation carries the transfer id.
#include "nearby/nearby_client.hpp"
#include "panels/modal_panel.hpp"

namespace file_explorer::nearby {

// Asks for a destination when there is at least one; without one it confirms nothing.
ModalPanel offer_panel(const NearbyTransfer& transfer, size_t destination_count);
ModalPanel failed_panel(const NearbyTransfer& transfer);

} // namespace file_explorer::nearby

#include "panels/modal_panel.hpp"

namespace file_explorer {

const char* confirm_message_id(ConfirmKind kind) {
    switch (kind) {
    case ConfirmKind::DestructiveEviction:
        return "files-destructive-eviction-confirm";
    case ConfirmKind::PermanentDelete:
        return "files-permanent-delete-confirm";
    case ConfirmKind::EmptyTrash:
        return "files-empty-trash-confirm";
    case ConfirmKind::MergeApply:
        return "files-merge-apply-safe";
    case ConfirmKind::NearbyIncoming:
        return "files-nearby-choose-destination";
    case ConfirmKind::NearbyFailed:
        return "files-nearby-retry";
    }
    return "files-destructive-eviction-confirm";
}

} // namespace file_explorer

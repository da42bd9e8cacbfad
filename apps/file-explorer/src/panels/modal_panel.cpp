// Small answers about a modal panel's content that drawing, input and the commands share.
#include "panels/modal_panel.hpp"

#include <algorithm>

namespace file_explorer::panels {
using folder::HistoryVersion;

const char* confirm_message_id(ConfirmKind kind) {
    switch (kind) {
    case ConfirmKind::DestructiveEviction:
        return "files-destructive-eviction-confirm";
    case ConfirmKind::PermanentDelete:
    case ConfirmKind::RemoteDelete:
        return "files-permanent-delete-confirm";
    case ConfirmKind::EmptyTrash:
        return "files-empty-trash-confirm";
    case ConfirmKind::MergeApply:
        return "files-merge-apply-safe";
    case ConfirmKind::NearbyIncoming:
        return "files-nearby-choose-destination";
    case ConfirmKind::NearbyFailed:
        return "files-nearby-retry";
    case ConfirmKind::NearbyDecline:
        return "files-nearby-decline";
    case ConfirmKind::NearbyCancel:
        return "files-nearby-cancel-transfer";
    }
    return "files-destructive-eviction-confirm";
}

bool HistoryPanelState::is_current(const HistoryVersion& version) const {
    return std::find(heads.begin(), heads.end(), version.id) != heads.end();
}

const HistoryVersion* HistoryPanelState::selected_version() const {
    if (!selected || *selected >= versions.size()) {
        return nullptr;
    }
    return &versions[*selected];
}

const std::string* HistoryPanelState::selected_text() const {
    const HistoryVersion* version = selected_version();
    if (version == nullptr) {
        return nullptr;
    }
    // A preview loaded for the version is its own content; a current version without one
    // is compared through the file's content.
    if (preview_version == version->id && preview_text) {
        return &*preview_text;
    }
    if (is_current(*version)) {
        return current_text ? &*current_text : nullptr;
    }
    return nullptr;
}

} // namespace file_explorer::panels

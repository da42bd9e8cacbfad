// What the window tells assistive technology: the open modal panel as a dialog (title, summary,
// its lines and its confirmation), or else the main region that names the current folder and
// carries its state: the item count, loading, or a load error with a way to retry. The node
// ids here are the ones perform_semantic_action recognises.
#include "app/files_app.hpp"
#include "app/placeholders.hpp"
#include "i18n/i18n.hpp"

#include <morv_ui/access.hpp>

namespace file_explorer {

namespace {

using morv_ui::AccessNode;
using morv_ui::Role;

// The detail read out with a confirmation button.
const char* confirm_detail_id(ConfirmKind kind) {
    switch (kind) {
    case ConfirmKind::DestructiveEviction:
        return "files-destructive-eviction-loss";
    case ConfirmKind::PermanentDelete:
    case ConfirmKind::EmptyTrash:
        return "files-permanent-delete-loss";
    case ConfirmKind::MergeApply:
        return "files-merge-apply-safe-detail";
    case ConfirmKind::NearbyIncoming:
        return "files-nearby-consent-detail";
    case ConfirmKind::NearbyFailed:
        return "files-nearby-retry-detail";
    }
    return "files-permanent-delete-loss";
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += lines[i];
    }
    return out;
}

AccessNode dialog_node(const ModalPanel& panel, bool focused) {
    AccessNode dialog = AccessNode(Role::Dialog)
                            .with_label(panel.title)
                            .with_description(i18n::message_with_args("files-a11y-dialog-close",
                                                                      {{"summary", panel.summary}}))
                            .with_value(joined(panel.lines, ". "))
                            .with_focused(focused);
    dialog.modal = true;
    dialog.focusable = true;
    std::vector<AccessNode> children;
    children.push_back(AccessNode(Role::Heading).with_label(panel.title));
    children.push_back(AccessNode(Role::Description).with_label(panel.summary));
    for (const auto& line : panel.lines) {
        children.push_back(AccessNode(Role::StaticText).with_label(line));
    }
    if (panel.confirm) {
        children.push_back(AccessNode(Role::Button)
                               .with_label(i18n::message(confirm_message_id(*panel.confirm)))
                               .with_description(i18n::message(confirm_detail_id(*panel.confirm))));
    }
    return std::move(dialog).with_children(std::move(children));
}

} // namespace

std::optional<morv_ui::AccessNode> FileExplorerWidget::accessibility() const {
    if (modal_panel_) {
        return dialog_node(*modal_panel_, panel_focused_);
    }
    const std::string path = display_path(folder_.location, home_);
    std::string value;
    if (load_error_) {
        value = i18n::message_with_args("files-a11y-load-error", {{"error", *load_error_}});
    } else if (loading_) {
        value = i18n::message_with_args("files-loading-folder", {{"path", path}});
    } else if (!folder_.entries->empty()) {
        value = status_text();
    } else {
        value = empty_folder_text();
    }
    AccessNode region = AccessNode(Role::Region)
                            .with_label(i18n::message("files-a11y-activity"))
                            .with_description(i18n::message_with_args("files-a11y-current-folder",
                                                                      {{"path", path}}))
                            .with_value(std::move(value))
                            .with_state_flag(load_error_.has_value());
    if (auto texts = placeholder_texts(*this)) {
        AccessNode placeholder = AccessNode(Role::Region)
                                     .with_label(texts->title)
                                     .with_description(texts->detail)
                                     .with_state_flag(texts->error);
        if (texts->error) {
            placeholder = std::move(placeholder)
                              .with_child(AccessNode(Role::Button)
                                              .with_id("files-retry-folder")
                                              .with_label(i18n::message("files-try-again")));
        }
        region = std::move(region).with_child(std::move(placeholder));
    }
    return region;
}

} // namespace file_explorer

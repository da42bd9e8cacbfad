// The keyboard shortcut sheet's texts.
#include "panels/shortcut_sheet.hpp"

namespace file_explorer::panels {

// Each text is looked up by message id in `language` with no arguments, so the sheet has a title,
// a summary and thirteen lines in the order listed.
ModalPanel shortcut_sheet(const i18n::LanguageId& language) {
    const auto text = [&](const char* id) {
        return i18n::format_message(language, id, nullptr);
    };
    ModalPanel panel;
    panel.title = text("files-shortcuts-title");
    panel.summary = text("files-shortcuts-summary");
    for (const char* id :
         {"files-shortcuts-primary", "files-shortcuts-navigate", "files-shortcuts-grid",
          "files-shortcuts-open", "files-shortcuts-location", "files-shortcuts-new-folder",
          "files-shortcuts-edit", "files-shortcuts-hidden", "files-shortcuts-size",
          "files-shortcuts-context", "files-shortcuts-search", "files-shortcuts-focus",
          "files-shortcuts-close"}) {
        panel.lines.push_back(text(id));
    }
    // This marks the lines for fit_panel_rows, which breaks them into rows once the window's width
    // is known; until then each line is one row.
    panel.wrap_lines = true;
    return panel;
}

} // namespace file_explorer::panels

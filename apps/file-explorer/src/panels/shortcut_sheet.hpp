#pragma once
// The keyboard shortcut sheet: the panel that lists the window's keys, one line per task, in
// a given language. Its lines wrap rather than lose their keys.
#include "i18n/i18n.hpp"
#include "panels/modal_panel.hpp"

namespace file_explorer::panels {

ModalPanel shortcut_sheet(const i18n::LanguageId& language);

} // namespace file_explorer::panels

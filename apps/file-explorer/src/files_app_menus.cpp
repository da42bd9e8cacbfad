// Where the root's menus open. Their items (the entry context menu, the places menu and the
// templates submenu) are built by the menu code; until then a request only records its point
// so input handling can be followed.
#include "files_app.hpp"

namespace file_explorer {

void FileExplorerWidget::open_context_menu(morv_ui::Point at) {
    submenu_->close();
    last_menu_request_ = at;
}

void FileExplorerWidget::open_sidebar_menu(const std::filesystem::path& /*place*/,
                                           morv_ui::Point at) {
    last_menu_request_ = at;
}

void FileExplorerWidget::open_new_file_menu(morv_ui::Point at) {
    last_menu_request_ = at;
}

} // namespace file_explorer

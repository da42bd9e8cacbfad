// File commands: new folder, rename, trash and undo, copy, cut and paste, restore, delete,
// empty trash, and the archive flows.
#include "files_app.hpp"

namespace file_explorer {

bool FileExplorerWidget::run_file_command(AppCommand& command, bool& handled) {
    handled = false;
    return false;
}

} // namespace file_explorer

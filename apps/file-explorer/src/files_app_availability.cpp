// Availability commands: keeping items offline, freeing local space, retrying transfers, and
// the properties and availability panels.
#include "files_app.hpp"

namespace file_explorer {

bool FileExplorerWidget::run_availability_command(AppCommand& command, bool& handled) {
    handled = false;
    return false;
}

} // namespace file_explorer

// Handlers of the command kinds whose features are not in this build yet. Each tells the user
// so instead of doing nothing, and the menus show their items disabled.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"

namespace file_explorer {

bool FileExplorerWidget::report_not_available() {
    set_status_message(i18n::message("files-not-available"));
    return true;
}

bool FileExplorerWidget::run(cmd::ShowNearbyDevices&) {
    return report_not_available();
}

bool FileExplorerWidget::run(cmd::SendNearby&) {
    return report_not_available();
}

bool FileExplorerWidget::run(cmd::ShowNearbyDestinations&) {
    return report_not_available();
}

bool FileExplorerWidget::run(cmd::AcceptNearby&) {
    return report_not_available();
}

bool FileExplorerWidget::run(cmd::RetryNearby&) {
    return report_not_available();
}

bool FileExplorerWidget::run(cmd::CancelNearby&) {
    return report_not_available();
}

bool FileExplorerWidget::run(cmd::DeclineNearby&) {
    return report_not_available();
}

} // namespace file_explorer

// The root's share of the desktop search: the record search advanced from sync and from every
// folder load, and the three providers handed to the toolkit.
#include "app/files_app.hpp"

namespace file_explorer {

ScanStepResult FileExplorerWidget::step_record_search() {
    return search_->step_record_search();
}

std::vector<std::shared_ptr<morv_ui::SearchProvider>> FileExplorerWidget::search_providers() const {
    return search_->providers();
}

} // namespace file_explorer

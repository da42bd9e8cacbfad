// Input: pointer and keyboard events, in the order the window's layers take them.
#include "files_app.hpp"

namespace file_explorer {

void FileExplorerWidget::handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) {
    poll_jobs();
    if (event.kind == morv_ui::EventKind::PointerMove) {
        pointer_ = event.position();
    }
    for (morv_ui::Widget* child : children_mut()) {
        if (ctx.handled)
            break;
        child->handle_event(event, ctx);
    }
    if (drain_commands()) {
        structure_dirty_ = true;
    }
}

} // namespace file_explorer

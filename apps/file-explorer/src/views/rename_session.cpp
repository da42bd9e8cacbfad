// The rename session's editor: its text, keys, presses and drawing.
#include "views/rename_session.hpp"
#include "i18n/i18n.hpp"

#include <morv_ui/scene.hpp>

namespace file_explorer::views {
using folder::FileEntry;
using folder::Listing;

using morv_ui::Event;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::PointerButton;

RenameSession::RenameSession(FileViewState slot)
    : slot_(std::move(slot)), input_(morv_ui::TextInput::local()) {
    input_->with_kind(1).with_id("files.rename_input");
    input_->with_placeholder(i18n::message("files-new-name-placeholder"));
}

void RenameSession::begin(size_t row, const FileEntry& entry) {
    target_ = row;
    target_path_ = entry.path;
    text_ = entry.name;
    text_changed_ = true;
    select_text_ = true;
    // Keys go to the editor at once; an edit left from an earlier rename is dropped.
    (void)input_->take_dirty();
    input_->set_focus(true);
}

std::optional<FileEntry> RenameSession::entry_in(const Listing& entries) const {
    if (!target_ || *target_ >= entries.size()) {
        return std::nullopt;
    }
    FileEntry entry = entries[*target_];
    if (target_path_ && entry.path != *target_path_) {
        return std::nullopt;
    }
    return entry;
}

void RenameSession::end() {
    target_.reset();
    target_path_.reset();
    text_.clear();
    text_changed_ = false;
    select_text_ = false;
    input_->set_focus(false);
    (void)input_->take_dirty();
    slot_.set_rename_rect(std::nullopt);
}

void RenameSession::sync(morv_ui::State& state) {
    if (text_changed_) {
        input_->set_text(text_);
        text_changed_ = false;
    }
    input_->sync(state);
    if (select_text_) {
        if (!input_->text().empty()) {
            input_->select_all();
        }
        select_text_ = false;
    }
    if (target_) {
        if (auto text = input_->take_dirty()) {
            text_ = std::move(*text);
        }
    }
}

RenameSession::Step RenameSession::handle_event(const Event& event, morv_ui::EventContext& ctx) {
    const std::optional<morv_ui::Rect> slot = slot_.rename_rect();
    if (slot) {
        input_->move_to(*slot);
    }
    if (event.kind == EventKind::KeyPress) {
        if (event.is_key_press(Key::Escape)) {
            return Step::Cancel;
        }
        if (event.is_key_press(Key::Enter)) {
            text_ = input_->text();
            return Step::Commit;
        }
        // Keys belong to the editor while a name is being edited.
        if (!input_->has_focus()) {
            input_->set_focus(true);
        }
        input_->handle_event(event, ctx);
        if (auto text = input_->take_dirty()) {
            text_ = std::move(*text);
        }
        return Step::Consumed;
    }
    if (event.is_press(PointerButton::Primary)) {
        if (slot && slot->contains(event.position())) {
            input_->handle_event(event, ctx);
            return Step::Consumed;
        }
        // A press elsewhere keeps the edited name, then goes on to what lies under it.
        return Step::CommitThenPassOn;
    }
    if (input_->is_selecting() &&
        (event.kind == EventKind::PointerMove || event.kind == EventKind::PointerRelease)) {
        input_->handle_event(event, ctx);
        return Step::Consumed;
    }
    return Step::Ignored;
}

void RenameSession::draw(morv_ui::DrawContext& ctx, const morv_ui::Rect& area) {
    if (!target_) {
        return;
    }
    // The file view sets the slot only while it draws the entry under rename in this frame.
    const auto slot = slot_.rename_rect();
    if (!slot || slot->width() <= 0 || slot->height() <= 0) {
        return;
    }
    input_->move_to(*slot);
    // A row scrolled half out of view keeps its editor inside the content area.
    const bool clip = area.width() > 0 && area.height() > 0;
    if (clip) {
        ctx.scene.push_layer(1.0f, area);
    }
    input_->draw(ctx);
    if (clip) {
        ctx.scene.pop_layer();
    }
}

} // namespace file_explorer::views

#pragma once
// The rename session: which entry is being renamed, the name as edited so far, and the editor
// drawn over the rename slot the file view leaves for it. The entry is held by its row and its
// path, so a re-listing that puts another item at that row never gets that item renamed. The
// session only edits; running the rename, and what the window shows around it, is the owner's.
#include "folder/entries.hpp"
#include "views/file_view.hpp"

#include <morv_ui/context.hpp>
#include <morv_ui/event.hpp>
#include <morv_ui/text_input.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace file_explorer::views {

class RenameSession {
public:
    // What an event meant to the editor.
    enum class Step : uint8_t {
        Ignored,          // not the editor's: it goes on to what lies under it
        Consumed,         // the editor took it
        Cancel,           // Escape: leave without renaming
        Commit,           // Enter: rename to the edited name
        CommitThenPassOn, // a press outside the editor: rename, then the press goes on
    };

    // `slot` is the cell where the file view puts the rectangle of the name under rename.
    explicit RenameSession(FileViewState slot);

    // The row of the entry under rename, none when nothing is renamed.
    const std::optional<size_t>& target() const { return target_; }
    bool active() const { return target_.has_value(); }
    // The name as edited so far.
    const std::string& text() const { return text_; }
    const morv_ui::TextInput& input() const { return *input_; }
    morv_ui::TextInput& input() { return *input_; }

    // Starts renaming `entry`, listed at `row`: the editor gets its name, all selected at the
    // next sync, and the keys at once (an edit left from an earlier rename is dropped).
    void begin(size_t row, const folder::FileEntry& entry);
    // The entry under rename, while it still sits at its row of `entries`.
    std::optional<folder::FileEntry> entry_in(const folder::Listing& entries) const;
    // Leaves rename mode: the editor is no longer drawn and its pending edit is dropped.
    void end();

    // Brings the editor in step with the session and takes the text typed since.
    void sync(morv_ui::State& state);
    // Keys belong to the editor while a name is edited; presses inside the slot too.
    Step handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // The editor over the slot the file view drew in this frame (nothing without one), kept
    // inside `area` (the content area) when a row is scrolled half out of view.
    void draw(morv_ui::DrawContext& ctx, const morv_ui::Rect& area);

private:
    FileViewState slot_;
    std::optional<size_t> target_;
    // The path of the entry under rename: a re-listing can move other entries to its row.
    std::optional<std::filesystem::path> target_path_;
    std::string text_;
    bool text_changed_ = false;
    bool select_text_ = false;
    std::unique_ptr<morv_ui::TextInput> input_;
};

} // namespace file_explorer::views

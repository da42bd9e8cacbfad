#pragma once
// FileExplorerWidget: the root widget of the window and the whole application state — where
// the user is, what is listed and selected, what is being edited or shown in a panel, the
// child widgets, and the shared handles through which children push commands.
#include "command.hpp"
#include "modal_panel.hpp"
#include "model.hpp"
#include "toolbar.hpp"

#include <base/clock.hpp>
#include <morv_ui/nav_shell.hpp>
#include <morv_ui/selection.hpp>
#include <morv_ui/spinner.hpp>
#include <morv_ui/status_bubble.hpp>
#include <morv_ui/user_dirs.hpp>
#include <morv_ui/widget.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer {

struct FileClipboard {
    std::vector<std::filesystem::path> paths;
    bool cut = false;
};

// Periodic re-listing interval for a folder of `entry_count` entries: large folders are
// listed less often because each listing costs one metadata read (and attribute reads) per
// entry.
std::chrono::milliseconds refresh_interval(size_t entry_count);

// `morv-files` in the user's configuration folder, or none without one.
std::optional<std::filesystem::path> config_folder();
// The zoom step stored in the configuration folder, clamped to -2..6 (0 when unreadable).
int32_t load_zoom(const std::filesystem::path& config);
// Writes the step (clamped to -2..6) as decimal text without a line end.
void save_zoom(const std::filesystem::path& config, int32_t step);
// The roots searched for the record index.
Roots record_index_roots();

class FileExplorerWidget final : public morv_ui::Widget {
public:
    static constexpr size_t kStatusMessageLimit = 512;

    // Reads the configuration and home folders of the system.
    static std::unique_ptr<FileExplorerWidget> for_launch();
    // Reads the system's user folders.
    static std::unique_ptr<FileExplorerWidget>
    with_system_dirs(std::optional<std::filesystem::path> config,
                     std::optional<std::filesystem::path> home);
    FileExplorerWidget(std::optional<std::filesystem::path> config,
                       std::optional<std::filesystem::path> home, morv_ui::UserDirs user_dirs,
                       std::shared_ptr<morv_base::Clock> clock = morv_base::system_clock());
    ~FileExplorerWidget() override;

    // --- State -------------------------------------------------------------------------
    std::filesystem::path current_folder() const { return current_folder_; }
    const std::vector<FileEntry>& entries() const { return entries_; }
    const morv_ui::SelectionModel& selection() const { return selection_; }
    const std::vector<std::filesystem::path>& back_history() const { return back_; }
    const std::vector<std::filesystem::path>& forward_history() const { return forward_; }
    const std::optional<std::string>& status_message() const { return status_message_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    bool is_loading() const { return loading_; }
    bool grid() const { return grid_; }
    bool show_hidden() const { return show_hidden_; }
    uint8_t sort_column() const { return sort_column_; }
    bool descending() const { return descending_; }
    int32_t zoom_step() const { return zoom_step_; }
    const std::optional<ModalPanel>& modal_panel() const { return modal_panel_; }
    const FileClipboard& clipboard() const { return clipboard_; }
    const std::optional<size_t>& rename_target() const { return rename_target_; }
    const std::vector<std::filesystem::path>& dragged_paths() const { return dragged_paths_; }
    const CommandQueue& command_queue() const { return queue_; }
    const Roots& roots() const { return roots_; }
    morv_base::MonoInstant next_refresh() const { return next_refresh_; }
    // The interval within which a second click on the same entry opens it.
    void set_multi_click_interval(std::chrono::nanoseconds interval) { multi_click_ = interval; }

    // Keeps the first 512 characters of the text and marks the structure dirty.
    void set_status_message(std::string text);
    void mark_structure_dirty() { structure_dirty_ = true; }

    // --- Loading and navigation ----------------------------------------------------------
    void load_folder(const std::filesystem::path& path);
    void navigate_to(const std::filesystem::path& path);
    void reload();
    void go_back();
    void go_forward();
    void go_up();
    void refresh_keeping_selection();
    std::optional<std::filesystem::path> click_entry(size_t index);
    std::vector<std::filesystem::path> selected_paths() const;
    void set_zoom(int32_t step);
    void set_sort_key(SortKey key);
    void flip_sort_direction();
    void set_sort_direction(bool descending);
    void show_shortcuts();
    void open_path(const std::filesystem::path& path);
    bool in_trash_folder() const;
    // The browsed archive that contains the current folder, if any.
    std::optional<std::filesystem::path> containing_archive() const;

    // --- Commands ------------------------------------------------------------------------
    bool drain_commands();
    bool run_command(AppCommand command);

    // --- Widget --------------------------------------------------------------------------
    void sync(morv_ui::State& state) override;
    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override;
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override;
    std::vector<const morv_ui::Widget*> children() const override;
    std::vector<morv_ui::Widget*> children_mut() override;
    std::string_view widget_type_name() const override { return "FileExplorerWidget"; }
    morv_ui::Widget* as_any() override { return this; }
    morv_ui::Rect widget_bounds() const override { return bounds_; }
    bool is_focusable() const override { return modal_panel_.has_value(); }
    bool has_open_overlay() const override { return modal_panel_.has_value(); }
    void set_focus(bool focused) override { panel_focused_ = modal_panel_.has_value() && focused; }
    bool has_focus() const override { return modal_panel_.has_value() && panel_focused_; }
    bool perform_semantic_action(std::string_view id,
                                 const morv_ui::SemanticAction& action) override;
    std::optional<morv_ui::ControlInvocation> take_control_invocation() override;
    bool needs_idle_sync() const override;
    bool needs_animation_frame() const override;
    std::optional<morv_ui::Deadline> next_wake_deadline() const override;
    bool take_structure_dirty() override;
    void draw_with_presence(morv_ui::DrawContext& ctx) override;
    void draw_overlay(morv_ui::DrawContext& ctx) override;

    // Placeholder geometry and texts shared by drawing and accessibility.
    morv_ui::Rect content_rect() const;
    std::optional<morv_ui::Rect> shell_overlay_rect() const { return shell_->overlay_rect(); }
    std::string empty_folder_text() const;
    // The status text shown by the bubble: the status message, else the item count.
    std::string status_text() const;

private:
    friend struct FileExplorerTestAccess;

    void draw_frame(morv_ui::DrawContext& ctx, bool with_presence);
    void draw_empty_note(morv_ui::DrawContext& ctx) const;
    void draw_status_bubble(morv_ui::DrawContext& ctx);
    void draw_modal_panel(morv_ui::DrawContext& ctx) const;
    std::unique_ptr<morv_ui::Widget> build_content();
    bool run_navigation_command(AppCommand& command, bool& handled);
    void apply_listing(std::vector<FileEntry> listed);
    void cancel_rename();

    std::shared_ptr<morv_base::Clock> clock_;

    // Location and listing
    std::filesystem::path current_folder_;
    std::vector<FileEntry> entries_;
    std::vector<std::filesystem::path> back_, forward_;
    bool loading_ = false;
    std::optional<std::string> load_error_;
    uint8_t sort_column_ = 0;
    bool descending_ = false;
    bool grid_ = false;
    bool show_hidden_ = false;
    int32_t zoom_step_ = 0;
    Roots roots_;
    Roots record_roots_;
    std::optional<std::filesystem::path> home_;
    std::optional<std::filesystem::path> config_;
    morv_ui::UserDirs user_dirs_;
    morv_base::MonoInstant next_refresh_;

    // Selection, editing and clipboard
    morv_ui::SelectionModel selection_;
    std::optional<size_t> rename_target_;
    // The path of the entry under rename: a re-listing can move other entries to its index.
    std::optional<std::filesystem::path> rename_target_path_;
    std::string rename_text_;
    bool rename_text_changed_ = false;
    bool select_rename_text_ = false;
    FileClipboard clipboard_;
    std::optional<std::vector<std::filesystem::path>> undo_record_;
    std::optional<std::string> status_message_;
    std::string last_status_shown_;

    // Window parts
    std::unique_ptr<morv_ui::NavShell> shell_;
    std::unique_ptr<FileToolbar> toolbar_;
    std::unique_ptr<morv_ui::Spinner> spinner_;
    morv_ui::StatusBubble status_bubble_{std::chrono::milliseconds(1900)};
    std::optional<ModalPanel> modal_panel_;
    bool panel_focused_ = false;

    // Pointer and drag
    morv_ui::Point pointer_;
    std::optional<std::pair<size_t, morv_base::MonoInstant>> last_click_;
    std::optional<std::filesystem::path> pressed_drag_item_;
    std::vector<std::filesystem::path> dragged_paths_;
    morv_ui::Rect bounds_;
    std::shared_ptr<morv_ui::Point> scroll_offset_ = std::make_shared<morv_ui::Point>();
    std::chrono::nanoseconds multi_click_{std::chrono::milliseconds(400)};

    // Shared handles
    CommandQueue queue_;
    bool structure_dirty_ = false;
    bool layout_built_ = false;
    bool status_held_ = false;
    float text_scale_ = 1.0f;
};

} // namespace file_explorer

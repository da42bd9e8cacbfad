#pragma once
// PathBar: the current location in the toolbar, in one of two modes. As breadcrumbs it shows
// clickable segments (a place icon, then the folder names separated by "›", the middle
// collapsed into "…" when they do not fit) that the pointer and the keyboard can open. As a
// text field (a press beside the segments, Enter on the last one, or Primary+L) it holds the
// location in its "~" form with completions; Enter opens what was typed, Escape returns to
// the breadcrumbs.
#include "commands/command.hpp"
#include "folder/listing.hpp"
#include "pathbar/breadcrumbs.hpp"
#include "pathbar/path_completer.hpp"

#include <morv_ui/autocomplete.hpp>
#include <morv_ui/widget.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace file_explorer::pathbar {

class PathBar final : public morv_ui::Widget {
public:
    static constexpr double kHeight = 34;
    static constexpr std::string_view kWidgetKey = "path_bar";
    static constexpr const char* kInputId = "files.path_input";

    explicit PathBar(commands::CommandQueue commands);

    void set_location(std::filesystem::path location, std::optional<std::filesystem::path> home,
                      folder::Roots roots);
    // Where the listing the window shows comes from (asked at each key): a path typed in its
    // folder is completed from it, and completing in a folder that large is not waited for
    // until its names are taken.
    void complete_from(std::function<std::optional<ShownListing>()> shown) {
        shown_ = std::move(shown);
    }
    void begin_edit();
    void end_edit();
    bool is_editing() const { return editing_; }
    const std::filesystem::path& location() const { return location_; }
    const std::vector<LocationSegment>& segments() const { return segments_; }
    // The segments as the last draw laid them out.
    const std::vector<BreadcrumbSegment>& laid_out() const { return laid_out_; }
    std::optional<size_t> hovered() const { return hovered_; }
    std::optional<size_t> keyboard_current() const { return keyboard_current_; }
    // Completes on a thread of its own from now on; `wake` asks the window loop to call
    // take_completions soon.
    void complete_in_background(std::function<void()> wake);
    // Shows suggestions that arrived after their key was handled; whether the list changed.
    bool take_completions();
    morv_ui::Autocomplete& autocomplete() { return *input_; }
    const morv_ui::Autocomplete& autocomplete() const { return *input_; }

    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override;
    void draw_overlay(morv_ui::DrawContext& ctx) override;
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override;
    std::optional<uint32_t> cursor_shape(morv_ui::Point p) const override;
    std::optional<morv_ui::AccessNode> accessibility() const override;
    bool perform_action(const morv_ui::SemanticAction& action) override;
    void set_focus(bool focused) override;
    bool has_focus() const override;
    bool is_focusable() const override { return true; }
    void sync(morv_ui::State&) override {}
    bool wants_pointer_capture() const override { return editing_ && input_->holds_press(); }
    bool has_open_overlay() const override { return editing_ && input_->has_open_overlay(); }
    std::optional<morv_ui::Rect> open_overlay_rect() const override;
    std::string_view widget_type_name() const override { return "PathBar"; }
    std::optional<std::string> widget_key() const override { return std::string(kWidgetKey); }
    morv_ui::Rect widget_bounds() const override { return bounds_; }

private:
    void replace_segments(std::vector<LocationSegment> segments);
    void handle_breadcrumb_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // Enter or the default action on the keyboard's segment; whether there was one.
    bool activate_current();
    void lay_out(const morv_ui::TextRenderer& text);

    // Breadcrumb state
    std::optional<size_t> hovered_;
    std::optional<size_t> keyboard_current_;
    bool focused_ = false;
    bool edit_request_ = false;
    std::vector<LocationSegment> segments_;
    std::vector<BreadcrumbSegment> laid_out_;
    morv_ui::Point pointer_;

    std::unique_ptr<morv_ui::Autocomplete> input_;
    // Shared with the suggestion source that editing installs in the field.
    std::shared_ptr<PathCompleter> completer_;
    std::filesystem::path location_;
    std::filesystem::path edit_base_;
    std::function<std::optional<ShownListing>()> shown_;
    std::optional<std::filesystem::path> home_;
    std::optional<std::filesystem::path> edit_home_;
    folder::Roots roots_;
    commands::CommandQueue commands_;
    morv_ui::Rect bounds_;
    bool editing_ = false;
};

} // namespace file_explorer::pathbar

#pragma once
// PlacesSidebar: the column at the left of the window listing places in two sections, the
// user's favourites (reorderable by dragging) and the system places (workspace roots, the
// file-system root and the Trash). A click opens a place, the keyboard moves a current row
// through both sections, a secondary press or the context-menu key on a favourite asks the
// root for its menu. The root builds a new sidebar at every layout; what must last lives in
// the shared SidebarState.
#include "commands/command.hpp"
#include "folder/listing.hpp"
#include "sidebar/sidebar_state.hpp"

#include <morv_ui/widget.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::sidebar {

// The sidebar's rows as laid out in a rectangle.
struct SidebarGeometry {
    static constexpr double kInset = 12;
    static constexpr double kRowHeight = 34;
    static constexpr double kHeaderHeight = 26;
    static constexpr double kTopGap = 10;

    morv_ui::Rect bounds;
    size_t favourites = 0;
    size_t system_rows = 0;

    // The Favourites header band; none without favourites.
    std::optional<morv_ui::Rect> favourites_header() const;
    morv_ui::Rect favourite_row(size_t i) const;
    double system_top() const;
    morv_ui::Rect system_header() const;
    morv_ui::Rect system_row(size_t j) const;
    std::optional<size_t> favourite_at(morv_ui::Point p) const;
    std::optional<size_t> system_row_at(morv_ui::Point p) const;
    double first_favourite_top() const { return bounds.top + kTopGap + kHeaderHeight; }

private:
    bool inside_columns(morv_ui::Point p) const;
};

class PlacesSidebar final : public morv_ui::Widget {
public:
    // The sidebar with its System section's root and Trash rows (the Trash only when its
    // folder is given); no hover, zero bounds.
    static std::unique_ptr<PlacesSidebar>
    system_place_rows(SharedSidebarState state, std::filesystem::path current_folder,
                      commands::CommandQueue commands, std::optional<std::filesystem::path> trash,
                      morv_ui::Point pointer = {});
    // Places one row per workspace root before the root and Trash rows.
    void add_workspace_roots(const folder::Roots& roots);

    PlacesSidebar(SharedSidebarState state, std::filesystem::path current_folder,
                  std::vector<PlaceRow> system_rows, commands::CommandQueue commands,
                  morv_ui::Point pointer);

    const std::vector<PlaceRow>& system_rows() const { return system_rows_; }
    size_t total_rows() const;
    // (label, path) of row i over both sections.
    std::optional<std::pair<std::string, std::filesystem::path>> row_at(size_t i) const;
    // The stored current row when valid, else the row of the current folder, else none.
    std::optional<size_t> current_row() const;
    void set_current_row(size_t i);
    // Pushes Navigate to the current row's path; whether there was one.
    bool open_current_row();
    SidebarGeometry geometry() const;
    std::optional<size_t> hovered_favourite() const { return hovered_favourite_; }
    std::optional<size_t> hovered_system_row() const { return hovered_system_; }

    // For screenshot scenarios: shows favourite `a` being dragged onto row `b`; whether `a`
    // was valid.
    static bool preview_reorder(SidebarState& state, size_t a, size_t b);

    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override;
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override;
    std::optional<morv_ui::AccessNode> accessibility() const override;
    bool perform_action(const morv_ui::SemanticAction& action) override;
    void set_focus(bool focused) override;
    bool has_focus() const override { return state_->focused; }
    bool is_focusable() const override { return true; }
    void sync(morv_ui::State&) override {}
    bool wants_pointer_capture() const override { return !state_->reorder.is_idle(); }
    std::string_view widget_type_name() const override { return "PlacesSidebar"; }
    std::optional<std::string> widget_key() const override { return std::string(kWidgetKey); }
    morv_ui::Rect widget_bounds() const override { return bounds_; }

    static constexpr std::string_view kWidgetKey = "places_sidebar";

private:
    ReorderGeometry reorder_geometry() const;
    bool handle_key(const morv_ui::Event& event);
    void release_primary();
    void draw_row(morv_ui::DrawContext& ctx, const morv_ui::Rect& row, const std::string& label,
                  uint8_t icon, bool current, bool hovered, bool lifted) const;
    void draw_header(morv_ui::DrawContext& ctx, const morv_ui::Rect& band,
                     std::string_view message_id) const;
    bool is_current_folder(const std::filesystem::path& path) const;

    std::optional<size_t> hovered_favourite_;
    std::optional<size_t> hovered_system_;
    std::filesystem::path current_folder_;
    std::vector<PlaceRow> system_rows_;
    SharedSidebarState state_;
    commands::CommandQueue commands_;
    morv_ui::Rect bounds_;
    morv_ui::Point pointer_;
};

} // namespace file_explorer::sidebar

#pragma once
// The cell the root keeps across rebuilds of the file view: where the view last drew the name
// of the entry under rename, so the rename editor can be drawn over it.
#include <morv_ui/geometry.hpp>

#include <memory>
#include <optional>

namespace file_explorer::views {

// Where the rename editor goes.
// Each draw clears the rectangle and sets it again while the entry under rename is drawn, so it
// holds a rectangle only while that entry is on screen. Copies share one cell.
class FileViewState {
public:
    FileViewState() : cell_(std::make_shared<std::optional<morv_ui::Rect>>()) {}
    // The rename slot: the rectangle of the name of the entry under rename, as last drawn.
    std::optional<morv_ui::Rect> rename_rect() const { return *cell_; }
    void set_rename_rect(std::optional<morv_ui::Rect> rect) const { *cell_ = rect; }
    bool shares_cell_with(const FileViewState& other) const { return cell_ == other.cell_; }

private:
    std::shared_ptr<std::optional<morv_ui::Rect>> cell_;
};

} // namespace file_explorer::views

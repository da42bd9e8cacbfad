#pragma once
// The drag state of the window: a press on an entry arms a drag, moving far enough begins it
// with the entries it carries; the desktop is offered them first, and while it declines the drag
// stays in the window, hovers the folder rows the file view drew last (or the Up button) and
// ends in a drop or in nothing. Besides its own state the session keeps the process-wide drag
// payload in step, and draws the highlight of the hovered folder and the badge at the pointer.
// What a drop does with the items is the owner's.
#include "views/file_view.hpp"

#include <morv_ui/context.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/event.hpp>
#include <morv_ui/geometry.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace file_explorer::views {

// A drag that may start from an entry pressed at `at` (window coordinates).
struct ArmedDrag {
    std::filesystem::path path;
    morv_ui::Point at;
    bool is_dir = false;
};

// The Up button as a drop target: where it is drawn (none: not shown) and the folder it leads
// to (empty at the root).
struct UpDropTarget {
    std::optional<morv_ui::Rect> bounds;
    std::filesystem::path parent;
};

class DragSession {
public:
    // How a drag is offered to other applications (the toolkit's desktop drag by default; none:
    // the drag always stays in the window).
    using DesktopDragStarter =
        std::function<morv_ui::dnd::FileDragResult(const std::vector<std::filesystem::path>&)>;
    // The pointer must move further than this from the press point before a drag begins, so a
    // slightly shaky click stays a click.
    static constexpr double kStartDistance = 6.0;

    // What an event meant to a running drag.
    enum class Step : uint8_t {
        Ignored,        // not the drag's
        Hovered,        // a move inside the window: the hovered folder follows it
        LeftForDesktop, // carried out to the desktop, or ended out there: over here
        Drop,           // released inside the window: the owner drops the items
        EndedOutside,   // released outside the window: dropped nowhere
    };

    // The items a drop carries, taken from the session as the drag ends.
    struct Drop {
        std::vector<std::filesystem::path> paths;
        std::optional<std::filesystem::path> pressed;
        bool folder = false;
    };

    void set_desktop_drag_starter(DesktopDragStarter starter) { starter_ = std::move(starter); }
    // Whether a folder takes the dragged items (none: every folder does). A folder that would
    // refuse them is not shown as a target while the drag hovers it; a drop there is still
    // the owner's, who tells why nothing moved.
    using DropAcceptance = std::function<bool(const std::filesystem::path& target,
                                              const std::vector<std::filesystem::path>& items)>;
    void set_drop_acceptance(DropAcceptance accepts) { accepts_ = std::move(accepts); }

    const std::optional<ArmedDrag>& armed() const { return armed_; }
    // The entry the running drag began on; none when no drag runs.
    const std::optional<std::filesystem::path>& pressed_item() const { return pressed_; }
    bool running() const { return pressed_.has_value(); }
    // The dragged paths; before a drag, the candidates a plain click left.
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    // The folder shown as the drop target: the one under the pointer, when it takes the items.
    const std::optional<std::filesystem::path>& hovered() const { return hovered_; }
    bool dragging_folder() const { return folder_; }
    // The folder rows the file view drew last; copies share them (the view rewrites them).
    const DropTargetRows& rows() const { return rows_; }

    // A press on an entry: the drag it may begin.
    void arm(ArmedDrag armed);
    void disarm() { armed_.reset(); }
    // A plain click on one of several selected entries leaves them as the drag's candidates
    // (none: only the pressed entry would be dragged).
    void set_candidates(std::vector<std::filesystem::path> paths) { paths_ = std::move(paths); }
    // A release disarms an armed drag (a later move must not carry the item off); a move far
    // enough from the press begins it: the armed drag, taken.
    std::optional<ArmedDrag> follow_armed(const morv_ui::Event& event, morv_ui::Point pointer);
    // Begins dragging `path` (with the candidates when it is one of them) and offers it to the
    // desktop; nothing while a drag runs.
    void begin(const std::filesystem::path& path, bool is_dir);
    // Offers the dragged paths to other applications; when one takes them, or the button was
    // released out there, the window's part of the drag is over. Whether it is over.
    bool offer_to_desktop();
    // Forgets an armed or running drag without dropping anything.
    void end();
    // Ends an armed or running drag whose button was released unseen: the window lost the focus,
    // a move comes without the button, or the button is pressed anew. Whether it ended.
    bool end_without_button(const morv_ui::Event& event);
    // A move or the release during a running drag; `inside`: the pointer is in the window.
    Step handle_event(const morv_ui::Event& event, morv_ui::Point pointer, bool inside,
                      const UpDropTarget& up);
    // The folder under the point: a drawn folder row that is not dragged itself, else the Up
    // button's folder when the point is on it.
    std::optional<std::filesystem::path> drop_target_at(morv_ui::Point p,
                                                        const UpDropTarget& up) const;
    // Ends the drag for a drop: its items, the session left empty.
    Drop take_drop();
    // A drag shown as under way without the input that leads there (screenshots, tests).
    void stage(std::vector<std::filesystem::path> paths,
               std::optional<std::filesystem::path> hovered, bool folder);

    // The hovered folder's highlight, over its row or the Up button.
    void draw_highlight(morv_ui::DrawContext& ctx, const UpDropTarget& up) const;
    // The badge beside the pointer: the dragged item's name, or how many are dragged; it stays
    // inside `bounds`.
    void draw_badge(morv_ui::DrawContext& ctx, const morv_ui::Rect& bounds,
                    morv_ui::Point pointer) const;

private:
    std::optional<std::filesystem::path> pressed_;
    std::vector<std::filesystem::path> paths_;
    std::optional<ArmedDrag> armed_;
    bool folder_ = false;
    std::optional<std::filesystem::path> hovered_;
    DropTargetRows rows_;
    DesktopDragStarter starter_;
    DropAcceptance accepts_;
};

} // namespace file_explorer::views

#pragma once
// Selection over row indices: a set of selected rows, a cursor (the current row, which has
// keyboard focus) and an anchor from which Shift extends a range.
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace morv_ui {

class SelectionModel {
public:
    // A click on `index`: with toggle (Control or Super held) the row flips in or out of the
    // selection; with extend (Shift held) the range from the anchor to the row is selected
    // (added to the selection when toggle is held too, else replacing it); a plain click
    // selects the row alone. The cursor moves to the row; the anchor moves with plain and
    // toggle clicks and stays with extend.
    void apply_click(size_t index, bool toggle, bool extend);
    // The row alone, cursor and anchor on it.
    void select_only(size_t index);
    // Flips the row; cursor and anchor on it.
    void toggle(size_t index);
    // Every row of 0..count-1; the cursor stays when it is below count, else moves to 0.
    void select_all(size_t count);
    // Nothing selected, no cursor, no anchor.
    void clear();
    // These rows selected, with cursor and anchor both on `focus`.
    static SelectionModel from(const std::vector<size_t>& rows, std::optional<size_t> focus) {
        SelectionModel model;
        model.selected_.insert(rows.begin(), rows.end());
        model.cursor_ = focus;
        model.anchor_ = focus;
        return model;
    }
    // These rows selected, with the cursor and the extend anchor where they are given.
    static SelectionModel from(const std::vector<size_t>& rows, std::optional<size_t> cursor,
                               std::optional<size_t> anchor) {
        SelectionModel model = from(rows, cursor);
        model.anchor_ = anchor;
        return model;
    }
    // Keyboard move: with extend the range from the anchor (the cursor when no anchor) to the
    // row; else the row alone. The cursor moves to the row.
    void move_to(size_t index, bool extend);

    bool is_selected(size_t index) const { return selected_.contains(index); }
    // Selected rows in ascending order.
    std::vector<size_t> selected() const { return {selected_.begin(), selected_.end()}; }
    size_t count() const { return selected_.size(); }
    bool empty() const { return selected_.empty(); }
    std::optional<size_t> cursor() const { return cursor_; }
    std::optional<size_t> anchor() const { return anchor_; }
    void set_cursor(std::optional<size_t> c) { cursor_ = c; }
    // Drops rows at or beyond count (after a listing shrank).
    void retain_below(size_t count);

    bool operator==(const SelectionModel&) const = default;

private:
    void select_range(size_t a, size_t b);
    std::set<size_t> selected_;
    std::optional<size_t> cursor_;
    std::optional<size_t> anchor_;
};

} // namespace morv_ui

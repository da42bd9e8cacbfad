// SelectionModel: selected rows, cursor and range anchor.
#include <morv_ui/selection.hpp>

#include <algorithm>

namespace morv_ui {

namespace {
// A range select of more rows than this is cut (a corrupt index must not allocate forever).
constexpr size_t kMaxRange = 1u << 22;
} // namespace

// Selects both ends inclusive; past kMaxRange rows only the kMaxRange rows ending at b are kept,
// so 0 to 5,000,000 starts at 805,697.
void SelectionModel::select_range(size_t a, size_t b) {
    if (a > b) {
        std::swap(a, b);
    }
    if (b - a >= kMaxRange) {
        a = b - (kMaxRange - 1);
    }
    auto hint = selected_.end();
    // Ending on the equality test rather than i <= b keeps b at the largest size_t from wrapping;
    // each insert is hinted at the last one since values ascend.
    for (size_t i = a;; ++i) {
        hint = selected_.insert(hint, i);
        if (i == b) {
            break;
        }
    }
}

// With extend the range runs from the anchor, else the cursor, else the clicked row, and the
// anchor stays so later extending clicks pivot on it; toggle with extend adds the range to the
// existing selection.
void SelectionModel::apply_click(size_t index, bool toggle, bool extend) {
    if (extend) {
        const size_t from = anchor_.value_or(cursor_.value_or(index));
        if (!toggle) {
            selected_.clear();
        }
        select_range(from, index);
        anchor_ = from;
        cursor_ = index;
        return;
    }
    if (toggle) {
        this->toggle(index);
        return;
    }
    select_only(index);
}

void SelectionModel::select_only(size_t index) {
    selected_.clear();
    selected_.insert(index);
    cursor_ = index;
    anchor_ = index;
}

void SelectionModel::toggle(size_t index) {
    if (!selected_.erase(index)) {
        selected_.insert(index);
    }
    cursor_ = index;
    anchor_ = index;
}

void SelectionModel::select_all(size_t count) {
    selected_.clear();
    if (count == 0) {
        cursor_.reset();
        anchor_.reset();
        return;
    }
    // At most kMaxRange rows are selected; a cursor still in range is kept and an out-of-range
    // anchor is dropped.
    select_range(0, std::min(count, kMaxRange) - 1);
    if (!cursor_ || *cursor_ >= count) {
        cursor_ = 0;
    }
    if (anchor_ && *anchor_ >= count) {
        anchor_.reset();
    }
}

void SelectionModel::clear() {
    selected_.clear();
    cursor_.reset();
    anchor_.reset();
}

// Unlike apply_click, extending here always replaces the selection with the range.
void SelectionModel::move_to(size_t index, bool extend) {
    if (extend) {
        const size_t from = anchor_.value_or(cursor_.value_or(index));
        selected_.clear();
        select_range(from, index);
        anchor_ = from;
        cursor_ = index;
        return;
    }
    select_only(index);
}

// Drops rows at or past count and forgets a cursor or anchor pointing past the end.
void SelectionModel::retain_below(size_t count) {
    selected_.erase(selected_.lower_bound(count), selected_.end());
    if (cursor_ && *cursor_ >= count) {
        cursor_.reset();
    }
    if (anchor_ && *anchor_ >= count) {
        anchor_.reset();
    }
}

} // namespace morv_ui

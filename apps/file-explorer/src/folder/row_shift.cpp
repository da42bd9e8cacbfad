// Row numbers across a patch.
#include "folder/row_shift.hpp"

#include <algorithm>

namespace file_explorer::folder {

namespace {

// The r-th (from 0) number that is not in `skipped` (ascending, distinct): r plus the count
// of skipped numbers at or below the result. Since skipped[i] - i never decreases, that count
// is how many of them satisfy skipped[i] - i <= r.
uint32_t nth_not_in(const std::vector<uint32_t>& skipped, uint32_t r) {
    size_t lo = 0, hi = skipped.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (skipped[mid] - static_cast<uint32_t>(mid) <= r) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return r + static_cast<uint32_t>(lo);
}

// How many numbers of `skipped` are below `n`.
uint32_t count_below(const std::vector<uint32_t>& skipped, uint32_t n) {
    return static_cast<uint32_t>(std::lower_bound(skipped.begin(), skipped.end(), n) -
                                 skipped.begin());
}

} // namespace

std::optional<uint32_t> RowShift::after_of(uint32_t before) const {
    if (std::binary_search(removed.begin(), removed.end(), before)) {
        return std::nullopt;
    }
    return nth_not_in(added, before - count_below(removed, before));
}

std::optional<uint32_t> RowShift::before_of(uint32_t after) const {
    if (std::binary_search(added.begin(), added.end(), after)) {
        return std::nullopt;
    }
    return nth_not_in(removed, after - count_below(added, after));
}

RowShift RowShift::then(const RowShift& next) const {
    RowShift out;
    // The two lists each part adds to are disjoint: a row kept by one patch is no row the
    // other took out (or put in).
    out.removed = removed;
    for (uint32_t row : next.removed) {
        if (const auto first = before_of(row)) {
            out.removed.push_back(*first);
        }
    }
    std::inplace_merge(out.removed.begin(),
                       out.removed.begin() + static_cast<ptrdiff_t>(removed.size()),
                       out.removed.end());
    out.added = next.added;
    for (uint32_t row : added) {
        if (const auto last = next.after_of(row)) {
            out.added.push_back(*last);
        }
    }
    std::inplace_merge(out.added.begin(),
                       out.added.begin() + static_cast<ptrdiff_t>(next.added.size()),
                       out.added.end());
    return out;
}

} // namespace file_explorer::folder

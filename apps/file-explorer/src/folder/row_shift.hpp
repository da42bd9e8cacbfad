#pragma once
// How the rows of a listing move when a patch takes some rows out and puts others in: every
// row that stays keeps its order and moves by the count of rows taken out and put in before
// it. Both directions are a binary search in the two short lists.
#include <cstdint>
#include <optional>
#include <vector>

namespace file_explorer::folder {

struct RowShift {
    std::vector<uint32_t> removed; // rows of the listing before, ascending
    std::vector<uint32_t> added;   // rows of the listing after, ascending

    // The row after of a row before; none when it was removed.
    std::optional<uint32_t> after_of(uint32_t before) const;
    // The row before of a row after; none when it was added.
    std::optional<uint32_t> before_of(uint32_t after) const;
    // How the rows moved over this patch and then `next` (a patch of the listing after this
    // one): the rows of the first listing either took out, and the rows of the last listing
    // either put in (and the other did not take out again).
    RowShift then(const RowShift& next) const;
};

} // namespace file_explorer::folder

// Posting lists in blocks: appends go to the last block, insertions and removals in the
// middle touch one block found by binary search over the blocks' last documents.
#include <morv_ui/posting_list.hpp>

#include <algorithm>
#include <iterator>

namespace morv_ui {

size_t PostingList::block_for(uint64_t doc) const {
    size_t low = 0;
    size_t high = block_count(); // the first block whose last document is not below `doc`
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (block(mid).back() < doc) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return std::min(low, block_count() - 1);
}

bool PostingList::insert(uint64_t doc) {
    const size_t count = block_count();
    if (count == 0) {
        head_.push_back(doc);
        ++size_;
        return true;
    }
    std::vector<uint64_t>& last = block(count - 1);
    if (last.back() < doc) {
        if (last.size() < kBlock) {
            last.push_back(doc);
        } else {
            tail_.emplace_back().reserve(kBlock); // a list that grew this far keeps growing
            tail_.back().push_back(doc);
        }
        ++size_;
        return true;
    }
    const size_t b = block_for(doc);
    std::vector<uint64_t>& into = block(b);
    auto at = std::lower_bound(into.begin(), into.end(), doc);
    if (at != into.end() && *at == doc) {
        return false;
    }
    into.insert(at, doc);
    ++size_;
    if (into.size() >= 2 * kBlock) {
        std::vector<uint64_t> upper(into.begin() + static_cast<std::ptrdiff_t>(kBlock), into.end());
        into.resize(kBlock);
        // Block b + 1 is the tail's block b.
        tail_.insert(tail_.begin() + static_cast<std::ptrdiff_t>(b), std::move(upper));
    }
    return true;
}

bool PostingList::erase(uint64_t doc) {
    if (size_ == 0) {
        return false;
    }
    const size_t b = block_for(doc);
    std::vector<uint64_t>& from = block(b);
    auto at = std::lower_bound(from.begin(), from.end(), doc);
    if (at == from.end() || *at != doc) {
        return false;
    }
    from.erase(at);
    --size_;
    if (from.empty()) {
        drop_block(b);
    }
    return true;
}

void PostingList::drop_block(size_t i) {
    if (i > 0) {
        tail_.erase(tail_.begin() + static_cast<std::ptrdiff_t>(i) - 1);
    } else if (!tail_.empty()) {
        head_ = std::move(tail_.front());
        tail_.erase(tail_.begin());
    } else {
        head_.clear();
    }
}

void PostingList::drop_empty_blocks() {
    std::erase_if(tail_, [](const std::vector<uint64_t>& b) { return b.empty(); });
    if (head_.empty() && !tail_.empty()) {
        drop_block(0);
    }
}

std::vector<uint64_t> PostingList::to_vector() const {
    std::vector<uint64_t> out;
    out.reserve(size_);
    for_each([&](uint64_t doc) { out.push_back(doc); });
    return out;
}

} // namespace morv_ui

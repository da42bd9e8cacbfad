#pragma once
// A posting list: the document numbers of the entries that hold one gram or word, in
// increasing order. A catalog of a whole workspace has a few lists that hold nearly every
// document (the grams of the folders all paths share), so a list is kept in blocks of a bounded
// size instead of one array: growing a list never copies what it already holds, and adding in
// increasing order (the common case) only appends to the last block. A list of a few documents
// stays one small block.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morv_ui {

class PostingList {
public:
    // Documents per block before a new one is started; a block that an insertion in the middle
    // makes twice as large is split.
    static constexpr size_t kBlock = 512;

    // Adds the document; false when it was there already.
    bool insert(uint64_t doc);
    // Removes the document; false when it was not there.
    bool erase(uint64_t doc);
    // Removes every document for which the predicate holds; the number removed.
    template <class Pred> size_t erase_if(Pred pred);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Calls f with each document in increasing order.
    template <class F> void for_each(F&& f) const;
    std::vector<uint64_t> to_vector() const;

private:
    // Block i: the head, then the tail's blocks in order.
    size_t block_count() const { return head_.empty() ? 0 : 1 + tail_.size(); }
    std::vector<uint64_t>& block(size_t i) { return i == 0 ? head_ : tail_[i - 1]; }
    const std::vector<uint64_t>& block(size_t i) const { return i == 0 ? head_ : tail_[i - 1]; }
    // The block holding the first document not below `doc` (the last block when none does).
    size_t block_for(uint64_t doc) const;
    void drop_block(size_t i);
    void drop_empty_blocks();

    // The first block lives in the list itself, so the many lists of one or a few documents
    // (the words only one entry has) cost one allocation, as a plain array would.
    std::vector<uint64_t> head_;
    std::vector<std::vector<uint64_t>> tail_;
    size_t size_ = 0;
};

template <class Pred> size_t PostingList::erase_if(Pred pred) {
    size_t removed = std::erase_if(head_, pred);
    for (auto& b : tail_) {
        removed += std::erase_if(b, pred);
    }
    size_ -= removed;
    drop_empty_blocks();
    return removed;
}

template <class F> void PostingList::for_each(F&& f) const {
    for (uint64_t doc : head_) {
        f(doc);
    }
    for (const auto& b : tail_) {
        for (uint64_t doc : b) {
            f(doc);
        }
    }
}

} // namespace morv_ui

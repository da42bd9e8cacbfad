// The address index of a listing and the path digest behind an entry's key.
#include "folder/address_index.hpp"

#include "folder/entries.hpp"
#include "folder/row_shift.hpp"

#include <morv_base/digest.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace file_explorer::folder {

namespace {

constexpr uint32_t kGone = UINT32_MAX;

uint32_t row_of(uint64_t word) {
    return static_cast<uint32_t>(word);
}

uint32_t lead_of(uint64_t word) {
    return static_cast<uint32_t>(word >> 32);
}

} // namespace

namespace {

// The digest's input for a path of `length` bytes, up to where the path's bytes go.
void begin_digest_input(std::string& input, uint64_t length) {
    input.clear();
    input.reserve(kLocalResourceTag.size() + 8 + length);
    input.append(kLocalResourceTag);
    for (int shift = 56; shift >= 0; shift -= 8) {
        input.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
}

} // namespace

std::array<uint8_t, 32> local_path_digest(std::string_view path_bytes) {
    std::string input;
    begin_digest_input(input, path_bytes.size());
    input.append(path_bytes);
    return morv_base::sha256(input);
}

EntryKey entry_key(const Listing& listing, size_t row) {
    EntryKey key;
    if (const auto id = listing.record_id(row)) {
        key.kind = EntryKey::Kind::Record;
        key.bytes = *id;
        return key;
    }
    std::array<uint8_t, 32> digest;
    if (listing.paths_follow_names() && !listing.folder().empty()) {
        // The row's path is its folder joined with its name: the digest's input is put
        // together in place, without making the path (every row of every listing has a key).
        const std::string& folder = listing.folder().native();
        const std::string_view name = listing.raw_name(row);
        const bool separator = folder.back() != '/';
        thread_local std::string input;
        begin_digest_input(input, folder.size() + (separator ? 1 : 0) + name.size());
        input.append(folder);
        if (separator) {
            input.push_back('/');
        }
        input.append(name);
        digest = morv_base::sha256(input);
    } else {
        digest = local_path_digest(listing.path(row).native());
    }
    std::copy_n(digest.begin(), key.bytes.size(), key.bytes.begin());
    return key;
}

uint64_t AddressIndex::word(const EntryKey& key, uint32_t row) {
    uint32_t lead = 0;
    if (key.kind == EntryKey::Kind::Path) {
        // The digest's bytes are spread evenly already.
        lead = (uint32_t{key.bytes[0]} << 24) | (uint32_t{key.bytes[1]} << 16) |
               (uint32_t{key.bytes[2]} << 8) | key.bytes[3];
    } else {
        // Record ids need not be random (made by hand, or counted up): mixed first.
        const std::string_view bytes(reinterpret_cast<const char*>(key.bytes.data()),
                                     key.bytes.size());
        lead = static_cast<uint32_t>(morv_base::fnv1a64(bytes) >> 32);
    }
    return (uint64_t{lead} << 32) | row;
}

AddressIndex AddressIndex::build(const Listing& listing) {
    AddressIndex index;
    index.words_.reserve(listing.size());
    for (size_t row = 0; row < listing.size(); ++row) {
        index.words_.push_back(word(entry_key(listing, row), static_cast<uint32_t>(row)));
    }
    std::sort(index.words_.begin(), index.words_.end());
    index.settle(&listing);
    return index;
}

std::optional<size_t> AddressIndex::find(const Listing& listing, const EntryKey& key) const {
    const uint64_t first = word(key, 0);
    // Words with the same leading bytes sit together, their rows in ascending order: the
    // first one confirmed is the first row with the key.
    for (auto it = std::lower_bound(words_.begin(), words_.end(), first);
         it != words_.end() && lead_of(*it) == lead_of(first); ++it) {
        const uint32_t row = row_of(*it);
        if (row >= listing.size()) {
            continue;
        }
        const EntryKey found = entry_key(listing, row);
        if (found.kind == key.kind && found.bytes == key.bytes) {
            return row;
        }
    }
    return std::nullopt;
}

AddressIndex AddressIndex::renumbered(std::span<const uint32_t> new_row) const {
    AddressIndex index;
    index.words_.reserve(words_.size());
    for (uint64_t w : words_) {
        const uint32_t row = row_of(w);
        const uint32_t to = row < new_row.size() ? new_row[row] : kGone;
        if (to != kGone) {
            index.words_.push_back((w & ~uint64_t{UINT32_MAX}) | to);
        }
    }
    index.shared_ids_ = shared_ids_;
    index.settle(nullptr);
    return index;
}

AddressIndex AddressIndex::patched(const RowShift& shift, const Listing& after) const {
    AddressIndex index;
    index.words_.reserve(words_.size() + shift.added.size());
    if (shift.removed == shift.added) {
        // The items read again kept their rows (a file written to, in a large folder): every
        // other row keeps its word as it is.
        for (uint64_t w : words_) {
            if (!std::binary_search(shift.removed.begin(), shift.removed.end(), row_of(w))) {
                index.words_.push_back(w);
            }
        }
    } else {
        for (uint64_t w : words_) {
            if (const auto to = shift.after_of(row_of(w))) {
                index.words_.push_back((w & ~uint64_t{UINT32_MAX}) | *to);
            }
        }
    }
    for (uint32_t row : shift.added) {
        const uint64_t w = word(entry_key(after, row), row);
        index.words_.insert(std::upper_bound(index.words_.begin(), index.words_.end(), w), w);
    }
    index.settle(&after);
    return index;
}

void AddressIndex::settle(const Listing* listing) {
    if (listing != nullptr) {
        shared_ids_ = false;
    }
    for (size_t begin = 0; begin < words_.size();) {
        size_t end = begin + 1;
        while (end < words_.size() && lead_of(words_[end]) == lead_of(words_[begin])) {
            ++end;
        }
        if (end - begin > 1) {
            std::sort(words_.begin() + static_cast<ptrdiff_t>(begin),
                      words_.begin() + static_cast<ptrdiff_t>(end));
            for (size_t i = begin; listing != nullptr && i < end; ++i) {
                const auto id = listing->record_id(row_of(words_[i]));
                for (size_t j = i + 1; id && j < end; ++j) {
                    if (listing->record_id(row_of(words_[j])) == id) {
                        shared_ids_ = true;
                    }
                }
            }
        }
        begin = end;
    }
}

} // namespace file_explorer::folder

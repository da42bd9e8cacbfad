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

// The value in new_row that marks a row as gone.
constexpr uint32_t kGone = UINT32_MAX;

// The row number lives in a word's low 32 bits and the lead in its high 32 bits, so sorted words
// group equal leads with their rows ascending.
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
    // The input is the tag, then the length as eight big-endian bytes, then the path bytes, which
    // the caller appends. A length of 5 adds 00 00 00 00 00 00 00 05.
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
    // The in-place input must equal the one local_path_digest builds for the joined path, or keys
    // would differ by branch; the folder is non-empty here, so back() is valid.
    if (listing.paths_follow_names() && !listing.folder().empty()) {
        // The row's path is its folder joined with its name: the digest's input is put
        // together in place, without making the path (every row of every listing has a key).
        const std::string& folder = listing.folder().native();
        const std::string_view name = listing.raw_name(row);
        // For folder /home/a and name b.txt the input ends /home/a/b.txt, while folder / adds no
        // separator and gives /b.txt.
        const bool separator = folder.back() != '/';
        // thread_local keeps the buffer's capacity between calls on the same thread.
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
    // Only the first 16 of the 32 digest bytes form the key.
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
        // The upper half of the 64-bit FNV-1a hash becomes the lead.
        lead = static_cast<uint32_t>(morv_base::fnv1a64(bytes) >> 32);
    }
    return (uint64_t{lead} << 32) | row;
}

// Starts with no row shift and no recent words; settle records whether any two rows share a record
// id.
AddressIndex AddressIndex::build(const Listing& listing) {
    AddressIndex index;
    std::vector<uint64_t> words;
    words.reserve(listing.size());
    for (size_t row = 0; row < listing.size(); ++row) {
        words.push_back(word(entry_key(listing, row), static_cast<uint32_t>(row)));
    }
    std::sort(words.begin(), words.end());
    index.settle(words, &listing);
    index.words_ = std::make_shared<const std::vector<uint64_t>>(std::move(words));
    return index;
}

template <typename Confirm>
std::optional<uint32_t> AddressIndex::first_confirmed(uint32_t lead, Confirm confirm) const {
    // The smallest word with this lead, so lower_bound lands on the first of its run.
    const uint64_t first = uint64_t{lead} << 32;
    std::optional<uint32_t> found;
    // The words with the same leading bytes sit together, their rows in ascending order (the
    // rows that stayed keep their order): the first one confirmed in each list is its first.
    if (words_) {
        for (auto it = std::lower_bound(words_->begin(), words_->end(), first);
             it != words_->end() && lead_of(*it) == lead; ++it) {
            // Rows from the original words are mapped through since_; a removed row gives none and
            // is skipped.
            const auto row = since_.after_of(row_of(*it));
            if (row && confirm(*row)) {
                found = *row;
                break;
            }
        }
    }
    // Recent words are searched next; a recent row at or past the one already found cannot come
    // first, so the search stops there, and the lowest confirmed row of both lists is returned.
    for (auto it = std::lower_bound(recent_.begin(), recent_.end(), first);
         it != recent_.end() && lead_of(*it) == lead && !(found && row_of(*it) >= *found); ++it) {
        if (confirm(row_of(*it))) {
            found = row_of(*it);
            break;
        }
    }
    return found;
}

std::optional<size_t> AddressIndex::find(const Listing& listing, const EntryKey& key) const {
    // Each candidate is confirmed by recomputing its row's key, so a word whose lead collides
    // never names a wrong row.
    const auto row = first_confirmed(lead_of(word(key, 0)), [&](uint32_t candidate) {
        if (candidate >= listing.size()) {
            return false;
        }
        const EntryKey found = entry_key(listing, candidate);
        return found.kind == key.kind && found.bytes == key.bytes;
    });
    if (!row) {
        return std::nullopt;
    }
    return *row;
}

std::vector<uint64_t> AddressIndex::current_words() const {
    std::vector<uint64_t> words;
    words.reserve(size());
    if (words_) {
        // Rows that stayed keep their order: the words stay sorted.
        for (uint64_t w : *words_) {
            // Removed rows are dropped, and kept rows get their current number with the lead
            // unchanged.
            if (const auto to = since_.after_of(row_of(w))) {
                words.push_back((w & ~uint64_t{UINT32_MAX}) | *to);
            }
        }
    }
    const auto middle = static_cast<ptrdiff_t>(words.size());
    words.insert(words.end(), recent_.begin(), recent_.end());
    // Both halves are sorted, so merging them leaves all the words sorted.
    std::inplace_merge(words.begin(), words.begin() + middle, words.end());
    return words;
}

AddressIndex AddressIndex::renumbered(std::span<const uint32_t> new_row) const {
    AddressIndex index;
    std::vector<uint64_t> words = current_words();
    size_t kept = 0;
    for (uint64_t w : words) {
        const uint32_t row = row_of(w);
        // Rows beyond new_row's end count as gone.
        const uint32_t to = row < new_row.size() ? new_row[row] : kGone;
        if (to != kGone) {
            words[kept++] = (w & ~uint64_t{UINT32_MAX}) | to;
        }
    }
    words.resize(kept);
    index.shared_ids_ = shared_ids_;
    // Row order inside a lead may have changed, so each run is sorted again; without a listing,
    // shared_ids_ is carried over as it was.
    index.settle(words, nullptr);
    index.words_ = std::make_shared<const std::vector<uint64_t>>(std::move(words));
    return index;
}

AddressIndex AddressIndex::patched(const RowShift& shift, const Listing& after) const {
    AddressIndex index;
    index.words_ = words_;
    // The new index shares the original words and composes the row shift instead of renumbering
    // them.
    index.since_ = since_.then(shift);
    index.shared_ids_ = shared_ids_;
    index.recent_.reserve(recent_.size() + shift.added.size());
    for (uint64_t w : recent_) {
        if (const auto to = shift.after_of(row_of(w))) {
            index.recent_.push_back((w & ~uint64_t{UINT32_MAX}) | *to);
        }
    }
    for (uint32_t row : shift.added) {
        index.recent_.push_back(word(entry_key(after, row), row));
    }
    std::sort(index.recent_.begin(), index.recent_.end());
    // A row put in with a record id another row has: lookups then name the first of them.
    for (uint32_t row : shift.added) {
        const auto id = after.record_id(row);
        // Skipped once a shared id is known, or for a row without an id; otherwise a match with
        // any other row carrying the same id sets the flag.
        if (index.shared_ids_ || !id) {
            continue;
        }
        const EntryKey key{EntryKey::Kind::Record, *id};
        index.shared_ids_ = index
                                .first_confirmed(lead_of(word(key, 0)),
                                                 [&](uint32_t other) {
                                                     return other != row && other < after.size() &&
                                                            after.record_id(other) == id;
                                                 })
                                .has_value();
    }
    // Past a sixteenth of the rows moved or put in, the words are made again as they are now.
    const size_t base = words_ ? words_->size() : 0;
    // With 10000 original words the rebuild starts once removed plus recent rows pass 689, since
    // 690 * 16 = 11040 > 11024; with no original words it starts at 65 rows.
    if ((index.since_.removed.size() + index.recent_.size()) * 16 > base + 1024) {
        std::vector<uint64_t> words = index.current_words();
        AddressIndex flat;
        // Passing the listing recomputes shared_ids_ from scratch, clearing a true left by rows
        // since removed.
        flat.settle(words, &after);
        flat.words_ = std::make_shared<const std::vector<uint64_t>>(std::move(words));
        return flat;
    }
    return index;
}

size_t AddressIndex::size() const {
    // The original words, less the removed rows, plus the recent ones.
    return (words_ ? words_->size() : 0) - since_.removed.size() + recent_.size();
}

// Counts capacity, not size, so reserved but unused space is included.
size_t AddressIndex::memory_bytes() const {
    return (words_ ? words_->capacity() * sizeof(uint64_t) : 0) +
           recent_.capacity() * sizeof(uint64_t) +
           (since_.removed.capacity() + since_.added.capacity()) * sizeof(uint32_t);
}

void AddressIndex::settle(std::vector<uint64_t>& words, const Listing* listing) {
    if (listing != nullptr) {
        shared_ids_ = false;
    }
    for (size_t begin = 0; begin < words.size();) {
        size_t end = begin + 1;
        // A run is the stretch of words with the same lead; the rows inside it are sorted, while
        // the runs keep their order.
        while (end < words.size() && lead_of(words[end]) == lead_of(words[begin])) {
            ++end;
        }
        if (end - begin > 1) {
            std::sort(words.begin() + static_cast<ptrdiff_t>(begin),
                      words.begin() + static_cast<ptrdiff_t>(end));
            // Ids are compared pairwise only inside a run, since equal record ids always give
            // equal leads.
            for (size_t i = begin; listing != nullptr && i < end; ++i) {
                const auto id = listing->record_id(row_of(words[i]));
                for (size_t j = i + 1; id && j < end; ++j) {
                    if (listing->record_id(row_of(words[j])) == id) {
                        shared_ids_ = true;
                    }
                }
            }
        }
        begin = end;
    }
}

} // namespace file_explorer::folder

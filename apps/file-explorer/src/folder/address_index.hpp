#pragma once
// Finding a listed entry by the address it is published under, without hashing every row of
// the folder for each lookup. An entry is named by its record id when it has one, else by the
// key of its path (the first 16 bytes of a digest of the path's bytes). The index is made once
// per listing, on the listing thread, and follows the listing through re-sorts and patches.
//
// It stays small: per row one 8-byte word, the first four bytes of the row's id or digest above
// the row number, the words sorted. A lookup finds the few words with the bytes it looks for by
// binary search and confirms each candidate from the row itself (its record id, or the digest
// of its path made again), so a stale or colliding word can never name a wrong entry. A patch
// does not renumber the words of every row: the index after it shares the words it was made
// with, notes how the rows moved since (a row shift, composed patch after patch) and keeps the
// words of the rows put in since apart; once those are more than a sixteenth of the rows, the
// words are made again as they are now.
#include "folder/row_shift.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace file_explorer::folder {

class Listing;

// The tag hashed before a local path. It ends in the two characters backslash and zero, not
// in a NUL byte: 30 bytes.
inline constexpr std::string_view kLocalResourceTag = "morv.files.local-resource.v1\\0";
static_assert(kLocalResourceTag.size() == 30);

// The 32-byte digest of a local path's raw bytes whose first 16 bytes, as text, are the path's
// published key: SHA-256 over a 30-byte tag, the path's length as a big-endian 64-bit number
// and the path's bytes.
std::array<uint8_t, 32> local_path_digest(std::string_view path_bytes);

// What an address names in a listing: a path key (an entry without a record id) or a record id.
struct EntryKey {
    enum class Kind : uint8_t { Path, Record };
    Kind kind = Kind::Path;
    std::array<uint8_t, 16> bytes{};
};

// The key a row of the listing is published under.
EntryKey entry_key(const Listing& listing, size_t row);

class AddressIndex {
public:
    // Hashes the path of every row without a record id.
    static AddressIndex build(const Listing& listing);

    // The first row of the listing whose key is `key`, or none.
    std::optional<size_t> find(const Listing& listing, const EntryKey& key) const;
    // The index after the rows moved: `new_row[old]` is each row's new number, or UINT32_MAX
    // for a row that is gone.
    AddressIndex renumbered(std::span<const uint32_t> new_row) const;
    // The index after a patch that moved the rows as `shift` says; the added rows' keys are
    // read from `after`.
    AddressIndex patched(const RowShift& shift, const Listing& after) const;
    // Whether two rows share a record id (the lookup then names the first of them). After a
    // patch it may also answer true when the rows that shared one were taken out since.
    bool has_shared_ids() const { return shared_ids_; }
    // The count of rows indexed.
    size_t size() const;
    size_t memory_bytes() const;

private:
    static uint64_t word(const EntryKey& key, uint32_t row);
    // The words of the rows as they are now, sorted.
    std::vector<uint64_t> current_words() const;
    // The first row, as it is now, with a word whose leading bytes are `lead` for which
    // `confirm` answers true.
    template <typename Confirm>
    std::optional<uint32_t> first_confirmed(uint32_t lead, Confirm confirm) const;
    // Sorts the rows of each run of words with equal leading bytes (the runs themselves stay
    // in order); with the listing, notes again whether two of them share a record id.
    void settle(std::vector<uint64_t>& words, const Listing* listing);

    // The words of the listing the index was made of (shared by the indexes that follow it
    // through patches), how its rows moved since, and the words of the rows put in since
    // (sorted, their rows as they are now).
    std::shared_ptr<const std::vector<uint64_t>> words_;
    RowShift since_;
    std::vector<uint64_t> recent_;
    bool shared_ids_ = false;
};

} // namespace file_explorer::folder

#pragma once
// Searchable catalogs that a window offers to the desktop's search. A catalog holds entries by
// key; each entry is indexed under the normalized text it was filed with, split into tokens and
// grams, and the postings map every token and gram to the keys that contain it. The window
// fills its catalogs (it decides what an entry is and under which key it goes); the desktop's
// search asks them through the SearchProvider interface, a page at a time.
//
// A catalog is a shared handle: copies reach the same entries, behind one read-write lock.
// Searches take the read lock; whoever changes the entries takes the write lock for the whole
// change (SearchCatalog::write). A change that stops half-way (an exception) leaves the lock
// marked poisoned; later users see the mark and go on all the same.
#include <morv_actions/address.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morv_ui {

// One hit of a search: its title, a second text the window passes along (what the hit is
// filed under), the action text saying what choosing it does, an optional detail line, an
// optional icon name, a number and an optional byte the window may use for its own ranking.
struct SearchResult {
    std::string title;
    std::string subtitle;
    std::string action_text;
    std::optional<std::string> detail;
    std::optional<std::string> icon;
    uint32_t rank = 0;
    std::optional<uint8_t> badge;

    // The action address in the action text (0x01 "action" 0x1F, then its text form), or none.
    std::optional<morv_actions::ActionAddress> action_address() const;
    bool operator==(const SearchResult&) const = default;
};

// Case-folded text whose words (runs of letters and digits) are joined by single spaces;
// bytes that are not UTF-8 count as U+FFFD, which is no letter.
std::string normalize_search_text(std::string_view text);
// The distinct words of a normalized text, in order of first appearance.
std::vector<std::string> index_tokens(std::string_view normalized);
// The distinct grams of a normalized text: every run of three characters within a word, and a
// word of one or two characters whole; in order of first appearance.
std::vector<std::string> index_grams(std::string_view normalized);

// A map from a token or gram to the keys that contain it.
using Postings = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
// Removes `key` from the postings of each term (a set left empty goes); returns how many
// postings were removed.
uint64_t remove_postings(Postings& postings, const std::vector<std::string>& terms,
                         std::string_view key);

// One filed entry: its normalized text with the grams and tokens indexed for it, the entry,
// and the document number it keeps while it is replaced.
struct CatalogRecord {
    std::string normalized;
    std::vector<std::string> grams;
    std::vector<std::string> tokens;
    SearchResult entry;
    uint64_t document = 0;
};

// What a catalog holds. Counters saturate at their maximum; the generation and the next
// document number are checked by whoever advances them.
struct CatalogState {
    std::map<std::string, CatalogRecord, std::less<>> entries;
    Postings gram_postings;
    Postings token_postings;
    std::map<uint64_t, std::string> keys_by_document;
    uint64_t characters_indexed = 0;
    uint64_t postings_held = 0;
    uint64_t generation = 0;
    uint64_t next_document = 0;
};

struct CatalogStats {
    uint64_t entries = 0;
    uint64_t characters_indexed = 0;
    uint64_t postings_held = 0;
    uint64_t generation = 0;
    bool poisoned = false;
    bool operator==(const CatalogStats&) const = default;
};

// Where a page of results continues: the catalog's generation when the search began and the
// number of hits already handed out.
struct SearchCursor {
    uint64_t generation = 0;
    uint64_t offset = 0;
    bool operator==(const SearchCursor&) const = default;
};

struct SearchPage {
    std::vector<SearchResult> results;
    // Where the next page starts; none after the last.
    std::optional<SearchCursor> next;
};

// What the desktop's search asks of a window's catalog.
class SearchProvider {
public:
    virtual ~SearchProvider() = default;
    virtual std::string name() const = 0;
    // The best hits for a query, at most `limit` of them.
    virtual std::vector<SearchResult> search_limited(std::string_view query,
                                                     size_t limit) const = 0;
    // One page of hits: from the start without a cursor, else from where the cursor stopped.
    // A cursor of an older generation starts again from the first hit.
    virtual SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                  size_t limit) const = 0;
    // Whether nothing changed since the cursor was handed out.
    virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
    virtual CatalogStats stats() const = 0;
    // Removes the entry at `key`; whether there was one.
    virtual bool remove(std::string_view key) = 0;
};

class SearchCatalog final : public SearchProvider {
public:
    // `new` is a keyword here, hence the constructor.
    explicit SearchCatalog(std::string name);

    std::string name() const override { return *name_; }
    std::vector<SearchResult> search_limited(std::string_view query, size_t limit) const override;
    SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor,
                          size_t limit) const override;
    bool cursor_is_current(const SearchCursor& cursor) const override;
    CatalogStats stats() const override;
    bool remove(std::string_view key) override;

    // Runs `change` on the state with the write lock held for the whole change. When `change`
    // throws, the lock is marked poisoned as it is released and the exception goes on.
    template <class Change> decltype(auto) write(Change&& change) const {
        std::unique_lock lock(shared_->mutex);
        PoisonOnUnwind guard{*shared_};
        return std::forward<Change>(change)(shared_->state);
    }
    // Runs `look` on the state with the read lock held.
    template <class Look> decltype(auto) read(Look&& look) const {
        std::shared_lock lock(shared_->mutex);
        return std::forward<Look>(look)(static_cast<const CatalogState&>(shared_->state));
    }

private:
    struct Shared {
        mutable std::shared_mutex mutex;
        CatalogState state;
        bool poisoned = false;
    };
    struct PoisonOnUnwind {
        Shared& shared;
        int exceptions = std::uncaught_exceptions();
        ~PoisonOnUnwind() {
            if (std::uncaught_exceptions() > exceptions) {
                shared.poisoned = true;
            }
        }
    };
    std::vector<SearchResult> ranked(const CatalogState& state, std::string_view query) const;

    std::shared_ptr<const std::string> name_;
    std::shared_ptr<Shared> shared_;
};

} // namespace morv_ui

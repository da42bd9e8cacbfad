#pragma once
// Search catalogs and providers: what a window offers to the desktop's search. A catalog is a
// shared, read-write-locked set of entries keyed by text, indexed by the two-character grams
// and the words of each entry's normalized search text, so a short query finds its candidates
// in one posting list instead of walking every entry. A provider is the window's answer to the
// desktop: a name, a size, ranked searches and pages over one catalog, and the resolution of a
// chosen hit into the resource that carries its action.
//
// Publishers fill a catalog through its write guard (SearchCatalog::write) with the indexing
// helpers below; searching, paging, removal and the statistics are the catalog's own.
#include <morv_ui/posting_list.hpp>

#include <morv_actions/actions.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morv_ui {

// One entry of a catalog, as the desktop's search shows it.
struct SearchResult {
    std::string title;
    std::string category;              // a text the publisher passes along with the entry
    std::string action;                // 0x01 "action" 0x1F, then the encoded action address
    std::optional<std::string> detail; // a second line under the title
    std::optional<std::string> note;   // a further text the publisher may attach
    uint32_t rank = 0;                 // the publisher's own ordering hint
    std::optional<uint8_t> icon;       // an icon code (icons.hpp)
    bool operator==(const SearchResult&) const = default;

    // The action text that carries this address.
    static std::string action_text(const morv_actions::ActionAddress& address);
    // The address carried by the action text; none for any other text.
    std::optional<morv_actions::ActionAddress> action_address() const;
};

// A gram: two consecutive code points of one word, packed as (first << 21) | second.
using SearchGram = uint64_t;

// An entry as the catalog stores it. Its grams and words are those of `normalized`
// (index_grams, index_tokens); they are worked out again when needed rather than kept, which
// halves the memory of a large catalog.
struct CatalogRecord {
    std::string normalized; // normalize_search_text of the search text
    SearchResult entry;
    uint64_t doc = 0; // document number, the entry's handle in the posting lists
};

// The state behind a catalog's lock. Posting lists hold document numbers in increasing order.
struct SearchCatalogState {
    using Slot = std::pair<const std::string, CatalogRecord>;
    std::unordered_map<std::string, CatalogRecord> entries;
    std::unordered_map<SearchGram, PostingList> gram_postings;
    std::unordered_map<std::string, PostingList> token_postings;
    // Document number to the entry's slot in `entries` (slots stay put while the map grows).
    std::unordered_map<uint64_t, const Slot*> keys_by_doc;
    uint64_t characters = 0; // characters indexed, over every insertion
    uint64_t postings = 0;   // postings held
    uint64_t generation = 0; // raised by every change a search could see
    uint64_t next_doc = 0;
};

struct CatalogStats {
    uint64_t entries = 0;
    uint64_t characters = 0;
    uint64_t postings = 0;
    uint64_t generation = 0;
    uint64_t next_doc = 0;
    bool poisoned = false;
    bool operator==(const CatalogStats&) const = default;
};

// Where a paged query stands: the catalog generation it was made at, the normalized query and
// the number of ranked hits already handed out.
struct SearchCursor {
    uint64_t generation = 0;
    std::string query;
    uint64_t offset = 0;
    bool operator==(const SearchCursor&) const = default;
};

struct SearchHit {
    std::string key;
    SearchResult entry;
    uint32_t score = 0;
    bool operator==(const SearchHit&) const = default;
};

struct SearchPage {
    std::vector<SearchHit> hits;
    std::optional<SearchCursor> next; // none when nothing follows this page
    uint64_t further = 0;             // hits after this page, counted up to the further count
    bool restarted = false;           // the cursor was stale, so the page starts from the top
    bool operator==(const SearchPage&) const = default;
};

// Lower-case, compatibility-folded text without accents in which every run of characters that
// are neither letters nor digits is one space, trimmed. Invalid UTF-8 counts as U+FFFD.
std::string normalize_search_text(std::string_view text);
// The distinct words of a normalized text, in order of first appearance.
std::vector<std::string> index_tokens(std::string_view normalized);
// The distinct grams of the words of a normalized text, in increasing order.
std::vector<SearchGram> index_grams(std::string_view normalized);
// Removes the record's document from the posting lists of its grams and tokens (dropping lists
// that become empty) and lowers the postings counter by the number removed.
void remove_postings(SearchCatalogState& state, const CatalogRecord& record);
// Adds the record's document to the posting lists of its grams, then of its tokens; returns the
// number of postings that were not already there (the counter is not touched).
uint64_t add_postings(SearchCatalogState& state, const CatalogRecord& record);
// The number of characters of a normalized text.
uint64_t indexed_characters(std::string_view normalized);

// The lock, the poison mark and the state that copies of one catalog share.
struct SearchCatalogShared {
    std::shared_mutex mutex;
    std::atomic<bool> poisoned{false};
    SearchCatalogState state;
};

// A shared, named catalog. Copies share the name and the state.
class SearchCatalog {
public:
    explicit SearchCatalog(std::string name);

    class WriteGuard {
    public:
        explicit WriteGuard(const SearchCatalog& catalog);
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        // A guard left by an exception poisons the catalog; it stays usable.
        ~WriteGuard();
        SearchCatalogState& state() { return shared_->state; }

    private:
        std::shared_ptr<SearchCatalogShared> shared_;
        std::unique_lock<std::shared_mutex> lock_;
        int exceptions_at_start_ = 0;
    };
    class ReadGuard {
    public:
        explicit ReadGuard(const SearchCatalog& catalog);
        const SearchCatalogState& state() const { return shared_->state; }

    private:
        std::shared_ptr<SearchCatalogShared> shared_;
        std::shared_lock<std::shared_mutex> lock_;
    };
    WriteGuard write() const { return WriteGuard(*this); }
    ReadGuard read() const { return ReadGuard(*this); }

    const std::string& name() const { return *name_; }
    CatalogStats stats() const;
    // Whether nothing a search could see has changed since the cursor's page was made.
    bool cursor_is_current(const SearchCursor& cursor) const;
    // The best hits for the query, at most `limit`, best first.
    std::vector<SearchHit> search_limited(std::string_view query, size_t limit) const;
    // One page of ranked hits: from the top without a cursor (or with a stale one), else after
    // the cursor's offset; `further` counts the hits beyond the page, up to that many.
    SearchPage query_page(std::string_view query, const std::optional<SearchCursor>& cursor,
                          size_t page_size, size_t further) const;
    // Removes entries by key; returns how many were there. One generation step for all.
    bool remove(std::string_view key) const;
    size_t remove(std::span<const std::string> keys) const;

private:
    std::shared_ptr<const std::string> name_;
    std::shared_ptr<SearchCatalogShared> shared_;
};

// What the desktop's search asks of a window, one provider per catalog.
class SearchProvider {
public:
    SearchProvider() = default;
    SearchProvider(const SearchProvider&) = default;
    SearchProvider& operator=(const SearchProvider&) = default;
    virtual ~SearchProvider() = default;

    // A value the provider may hand the search beside its name (none by default).
    virtual std::optional<std::string> extra_value() const { return std::nullopt; }
    virtual std::string name() const = 0;
    // Number of entries, when the provider knows it.
    virtual std::optional<uint64_t> size() const = 0;
    virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
    // The provider's default limit.
    virtual std::vector<SearchHit> search(std::string_view query) const = 0;
    virtual std::vector<SearchHit> search_limited(std::string_view query, size_t limit) const = 0;
    virtual SearchPage query_page(std::string_view query, const std::optional<SearchCursor>& cursor,
                                  size_t page_size, size_t further) const = 0;
    // The resource that carries a chosen hit's action, or none.
    virtual std::optional<morv_actions::Resource>
    resolve(const morv_actions::ActionAddress& address) const = 0;
};

} // namespace morv_ui

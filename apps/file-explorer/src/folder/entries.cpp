// The compact listing of a folder and the MIME type table it indexes.
#include "folder/entries.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>

namespace file_explorer::folder {
using i18n::local_date_time;
using i18n::LocalDateTime;

namespace {

// Three views of one index space: `texts` turns an index into its MIME text, `by_text` turns the
// text back into that index, and `by_extension` turns a lower-case extension into an index.
// Indices are `uint8_t`, so the table can name at most 256 distinct texts.
struct MimeTable {
    std::vector<std::string_view> texts;                        // by index
    std::unordered_map<std::string_view, uint8_t> by_text;      // text to index
    std::unordered_map<std::string_view, uint8_t> by_extension; // lower-case extension to index
};

// Index 0 of the table. A name with no known extension, a text that is not in the table, and an
// out-of-range index all come back to this text.
constexpr std::string_view kUnknownMime = "application/octet-stream";
constexpr std::string_view kFolderMime = "inode/directory";

// Built once, on the first call, as a function-local static, so C++ makes its initialisation
// happen exactly once even with concurrent callers. Every key and text is a view into a string
// literal, so the views stay valid for the whole program.
const MimeTable& mime_table() {
    static const MimeTable table = [] {
        // Several extensions share one text, for example "jpg" and "jpeg". They get the same index
        // because `index_of` hands out a number only the first time it sees a text.
        static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {

            {"txt", "text/plain"},
            {"text", "text/plain"},
            {"log", "text/plain"},
            {"md", "text/markdown"},
            {"markdown", "text/markdown"},
            {"csv", "text/csv"},
            {"tsv", "text/tab-separated-values"},
            {"html", "text/html"},
            {"htm", "text/html"},
            {"css", "text/css"},
            {"js", "text/javascript"},
            {"mjs", "text/javascript"},
            {"xml", "text/xml"},
            {"ics", "text/calendar"},
            {"vcf", "text/vcard"},
            {"c", "text/x-c"},
            {"h", "text/x-c"},
            {"cpp", "text/x-c++"},
            {"cc", "text/x-c++"},
            {"hpp", "text/x-c++"},
            {"py", "text/x-python"},
            {"rs", "text/x-rust"},
            {"sh", "application/x-sh"},
            {"json", "application/json"},
            {"pdf", "application/pdf"},
            {"zip", "application/zip"},
            {"tar", "application/x-tar"},
            {"gz", "application/gzip"},
            {"tgz", "application/gzip"},
            {"bz2", "application/x-bzip2"},
            {"xz", "application/x-xz"},
            {"7z", "application/x-7z-compressed"},
            {"rar", "application/vnd.rar"},
            {"doc", "application/msword"},
            {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            {"xls", "application/vnd.ms-excel"},
            {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
            {"ppt", "application/vnd.ms-powerpoint"},
            {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
            {"odt", "application/vnd.oasis.opendocument.text"},
            {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
            {"odp", "application/vnd.oasis.opendocument.presentation"},
            {"rtf", "application/rtf"},
            {"epub", "application/epub+zip"},
            {"wasm", "application/wasm"},
            {"deb", "application/vnd.debian.binary-package"},
            {"iso", "application/x-iso9660-image"},
            {"jar", "application/java-archive"},
            {"png", "image/png"},
            {"jpg", "image/jpeg"},
            {"jpeg", "image/jpeg"},
            {"gif", "image/gif"},
            {"webp", "image/webp"},
            {"svg", "image/svg+xml"},
            {"bmp", "image/bmp"},
            {"tif", "image/tiff"},
            {"tiff", "image/tiff"},
            {"ico", "image/vnd.microsoft.icon"},
            {"heic", "image/heic"},
            {"avif", "image/avif"},
            {"mp3", "audio/mpeg"},
            {"wav", "audio/wav"},
            {"ogg", "audio/ogg"},
            {"oga", "audio/ogg"},
            {"flac", "audio/flac"},
            {"m4a", "audio/mp4"},
            {"aac", "audio/aac"},
            {"opus", "audio/opus"},
            {"mp4", "video/mp4"},
            {"m4v", "video/mp4"},
            {"mkv", "video/x-matroska"},
            {"webm", "video/webm"},
            {"avi", "video/x-msvideo"},
            {"mov", "video/quicktime"},
            {"ogv", "video/ogg"},
            {"ttf", "font/ttf"},
            {"otf", "font/otf"},
            {"woff", "font/woff"},
            {"woff2", "font/woff2"},
        };
        MimeTable t;
        // `emplace` leaves an existing entry in place and returns it, so a text already seen keeps
        // its number. A new text gets the next free number, `texts.size()`. Example: "txt" adds
        // text/plain as index 2, and "text" then finds that entry and also gets 2.
        auto index_of = [&](std::string_view text) {
            auto [it, added] = t.by_text.emplace(text, static_cast<uint8_t>(t.texts.size()));
            if (added) {
                t.texts.push_back(text);
            }
            return it->second;
        };
        // Unknown is added first so that it is index 0, and the directory type becomes index 1.
        // The lookups below return 0 as their fallback, so this order must not change.
        index_of(kUnknownMime); // index 0
        index_of(kFolderMime);
        for (const auto& [extension, text] : kByExtension) {
            // If an extension were listed twice, `emplace` would keep its first mapping.
            t.by_extension.emplace(extension, index_of(text));
        }
        return t;
    }();
    return table;
}

// Compares every field of the two values. `push_back` uses it to check whether the time rebuilt
// from the instant matches the given one exactly, for example the same `utc_offset_seconds`. Only
// a time that differs is stored in the row's record.
bool same_fields(const LocalDateTime& a, const LocalDateTime& b) {
    return a.unix_seconds == b.unix_seconds && a.nanos == b.nanos && a.year == b.year &&
           a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.utc_offset_seconds == b.utc_offset_seconds;
}

// The sync word a row's flags hold (Listing::kSyncBits), none for Listing::kNoSync.
std::optional<SyncState> sync_of(uint8_t sync_bits, uint8_t shift) {
    // Shifts the sync field down to its stored value. Any value above `Downloading` decodes to no
    // state. This includes the `kNoSync` pattern, which the `static_assert` in `set_sync` keeps
    // out of the valid range.
    const auto stored = static_cast<uint8_t>(sync_bits >> shift);
    if (stored > static_cast<uint8_t>(SyncState::Downloading)) {
        return std::nullopt;
    }
    return static_cast<SyncState>(stored);
}

} // namespace

// The extension is what follows the last dot. Example: "Report.PDF" looks up "pdf" and gets the
// index of application/pdf, and "a.tar.gz" looks up "gz". "README", ".bashrc" (the dot is the
// first byte) and "name." (a trailing dot) all give 0.
uint8_t mime_index_for_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return 0;
    }
    const std::string_view ext = name.substr(dot + 1);
    // The length limit also keeps the copy below inside the 16-byte `lower` buffer.
    if (ext.size() > 16 || !morv_base::is_valid_utf8(ext)) {
        return 0; // no known extension is that long
    }
    char lower[16];
    for (size_t i = 0; i < ext.size(); ++i) {
        // Each byte is cast to `unsigned char` before `std::tolower`, because passing a negative
        // `char` to it is undefined behaviour.
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
    }
    const auto& table = mime_table().by_extension;
    // The key is a view over the local buffer. It is only needed for the duration of `find`, so no
    // string is allocated.
    const auto it = table.find(std::string_view(lower, ext.size()));
    return it == table.end() ? 0 : it->second;
}

// An exact, case-sensitive match on the whole text. Unlike `mime_index_for_name`, an unknown text
// gives no index rather than 0, so callers can tell "not in the table" apart from the unknown
// type.
std::optional<uint8_t> mime_index(std::string_view mime) {
    const auto& table = mime_table().by_text;
    const auto it = table.find(mime);
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->second;
}

// An index outside the table gives the unknown text instead of throwing.
std::string_view mime_text(uint8_t index) {
    const auto& texts = mime_table().texts;
    return index < texts.size() ? texts[index] : kUnknownMime;
}

// ---- Listing: chunks -------------------------------------------------------------------------

// Rows written one after the other go into new chunks of `per_chunk` rows each (the last one
// may hold fewer), each with the names and records of its own rows only.
class Listing::ChunkWriter {
public:
    // `per_chunk` is raised to at least 1. With 0, the fullness test in `next_row` would be true
    // for every row and each row would open a chunk of its own. A writer that is never given a row
    // pushes no chunk at all.
    ChunkWriter(std::vector<std::shared_ptr<Chunk>>& out, size_t per_chunk)
        : out_(out), per_chunk_(std::max<size_t>(per_chunk, 1)) {}
    // The destructor ends the last, possibly partial, chunk. That is why callers let the writer
    // leave its scope before they read or move the output vector.
    ~ChunkWriter() { finish(); }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Adds a row with its raw name and a copy of its record (none when null).
    void add(const Row& r, std::string_view name, const Extra* extra) {
        // `next_row` has just appended the row, so `rows.back()` is that row. Its record index is
        // its position in the new chunk's `extras`.
        Chunk& chunk = next_row(r, name);
        if (extra != nullptr) {
            chunk.rows.back().extra = static_cast<uint32_t>(chunk.extras.size());
            chunk.extras.push_back(*extra);
        }
    }
    // The same with the record moved out of the chunk it was in (which is being given up).
    void add_taken(const Row& r, std::string_view name, Extra* extra) {
        // Moves the record instead of copying it. The source record is left moved-from, so callers
        // pass one only when no other listing holds its chunk.
        Chunk& chunk = next_row(r, name);
        if (extra != nullptr) {
            chunk.rows.back().extra = static_cast<uint32_t>(chunk.extras.size());
            chunk.extras.push_back(std::move(*extra));
        }
    }
    // Ends the chunk being written.
    void finish() {
        if (!current_) {
            return;
        }
        // The chunk is trimmed and handed over to `out_`. `current_` is then empty, so a second
        // `finish`, such as the one in the destructor, does nothing.
        trim(*current_);
        out_.push_back(std::move(current_));
        current_.reset();
    }
    // Gives back what a chunk's blocks hold beyond a quarter more than they use.
    static void trim(Chunk& chunk) {
        // Spare room is kept when it is small. Example: 400 name bytes allow a capacity of up to
        // 400 + 100 + 64 = 564, so a 1024-byte buffer shrinks. For 8 records the limit is 8 + 2 +
        // 4 = 14.
        if (chunk.names.capacity() > chunk.names.size() + chunk.names.size() / 4 + 64) {
            chunk.names.shrink_to_fit();
        }
        if (chunk.extras.capacity() > chunk.extras.size() + chunk.extras.size() / 4 + 4) {
            chunk.extras.shrink_to_fit();
        }
    }

private:
    // Puts the row with its name (and no record yet) into the chunk being written.
    Chunk& next_row(Row r, std::string_view name) {
        // Takes the row by value so it can point `name_at` into the new chunk's `names`.
        // `name_len` stays as it was, and the record index is cleared for the caller to set.
        if (!current_ || current_->rows.size() >= per_chunk_) {
            finish();
            current_ = std::make_shared<Chunk>();
            current_->rows.reserve(per_chunk_);
        }
        r.name_at = static_cast<uint32_t>(current_->names.size());
        r.extra = kNoExtra;
        current_->names.append(name);
        current_->rows.push_back(r);
        return *current_;
    }

    std::vector<std::shared_ptr<Chunk>>& out_;
    size_t per_chunk_;
    std::shared_ptr<Chunk> current_;
};

// Copy-on-write. A chunk that another listing also holds (`use_count() > 1`) is cloned before it
// is changed, so the other listing keeps its rows. Every write to a row goes through this method,
// `own_row` or `extra_of`.
Listing::Chunk& Listing::own(size_t chunk) {
    std::shared_ptr<Chunk>& held = chunks_[chunk];
    if (held.use_count() > 1) {
        held = std::make_shared<Chunk>(*held);
    }
    return *held;
}

Listing::Row& Listing::own_row(size_t row) {
    // `locate` turns a listing row number into a chunk and a position inside that chunk.
    const Place at = locate(row);
    return own(at.chunk).rows[at.row];
}

void Listing::count_rows() {
    // Rebuilds the first row number of each chunk as a running sum. Example: chunks of 3, 5 and 2
    // rows give starts 0, 3 and 8, and a size of 10. It must run whenever `chunks_` is replaced,
    // because the loops here use `starts_` to turn chunk positions into row numbers.
    starts_.resize(chunks_.size());
    size_t at = 0;
    for (size_t c = 0; c < chunks_.size(); ++c) {
        starts_[c] = static_cast<uint32_t>(at);
        at += chunks_[c]->rows.size();
    }
    size_ = at;
}

// ---- Listing: made from entries ------------------------------------------------------------

Listing::Listing(const std::vector<FileEntry>& entries) {
    if (!entries.empty()) {
        // The folder comes from the first entry. `push_back` stores a path for every entry whose
        // path is not this folder joined with its raw name.
        folder_ = entries.front().path.parent_path();
    }
    for (const FileEntry& e : entries) {
        push_back(e);
    }
}

// Copies the list into a vector and delegates to the vector constructor.
Listing::Listing(std::initializer_list<FileEntry> entries)
    : Listing(std::vector<FileEntry>(entries)) {}

void Listing::push_back(const FileEntry& e) {
    // Any address index built earlier no longer covers the rows, so it is dropped.
    addresses_.reset();
    std::string raw = morv_base::last_component(e.path.native());
    // `name_len` holds at most `UINT16_MAX` bytes. An empty name is stored instead, and because
    // the derived path then differs from `e.path`, the whole path and name are kept in the record
    // below.
    if (raw.size() > UINT16_MAX) {
        raw.clear(); // kept whole as the path below
    }
    const size_t row = add_item(raw);
    std::optional<std::pair<int64_t, uint32_t>> instant;
    if (e.modified) {
        instant = std::pair(e.modified->unix_seconds, e.modified->nanos);
    }
    // Only the instant is kept in the row. `modified(row)` rebuilds the local fields from it when
    // the row is read.
    set_metadata(row, e.is_dir, e.size, instant);
    Row& r = own_row(row);
    r.mime = mime_index(e.mime).value_or(0);
    // `set_metadata` keeps the sync bits but clears the link and time flags, so the sync state can
    // be set at any point after it.
    set_sync(row, e.sync);
    // Whatever does not follow from the raw name, the instant and the table is kept as given.
    if (e.content_hash || e.record_id || e.availability || e.share || e.history || e.metadata) {
        Extra& x = extra_of(row);
        x.content_hash = e.content_hash;
        x.record_id = e.record_id;
        x.availability = e.availability;
        x.share = e.share;
        x.history = e.history;
        x.metadata = e.metadata;
    }
    // A text outside the table has index 0, whose text differs from it, so the text is kept as
    // given. An empty mime string is kept the same way.
    if (mime_text(r.mime) != e.mime) {
        extra_of(row).mime = e.mime;
    }
    // `name(row)` is built from the raw bytes, and turned lossy when they are not UTF-8. Any entry
    // whose name differs from that result keeps its own name.
    if (name(row) != e.name) {
        extra_of(row).name = e.name;
    }
    if (path(row).native() != e.path.native()) {
        extra_of(row).path = e.path;
        // `path_overrides_` counts the rows that hold a path of their own. `keep_marked` and
        // `spliced` keep it up to date as rows leave or arrive.
        ++path_overrides_;
    }
    if (e.modified) {
        const auto local = local_date_time(e.modified->unix_seconds, e.modified->nanos);
        // The given time is stored whole when the instant cannot be turned into a local time, or
        // when any of its fields differ from the converted result.
        if (!local || !same_fields(*local, *e.modified)) {
            extra_of(row).modified = e.modified;
        }
    }
}

// ---- Listing: made by the lister -----------------------------------------------------------

size_t Listing::add_item(std::string_view raw_name) {
    // Appends one row named by raw bytes and returns its row number, which is the old size.
    addresses_.reset();
    if (chunks_.empty() || chunks_.back()->rows.size() >= kChunkRows) {
        // The full chunk is trimmed only when no other listing shares it, because shrinking
        // changes the chunk's buffers.
        if (!chunks_.empty() && chunks_.back().use_count() == 1) {
            ChunkWriter::trim(*chunks_.back()); // full: it grows no more
        }
        chunks_.push_back(std::make_shared<Chunk>());
        chunks_.back()->rows.reserve(kChunkRows);
        // Extends `starts_` with the new chunk's first row number, so no full `count_rows` pass is
        // needed.
        starts_.push_back(static_cast<uint32_t>(size_));
    }
    // The last chunk may be shared, for example after `spliced` reused it, so it is copied first
    // when needed.
    Chunk& chunk = own(chunks_.size() - 1);
    Row r;
    r.name_at = static_cast<uint32_t>(chunk.names.size());
    // Longer names are cut to `UINT16_MAX` bytes. The type and the UTF-8 check below still look at
    // the full name.
    r.name_len = static_cast<uint16_t>(std::min<size_t>(raw_name.size(), UINT16_MAX));
    chunk.names.append(raw_name.substr(0, r.name_len));
    r.mime = mime_index_for_name(raw_name);
    if (morv_base::is_valid_utf8(raw_name)) {
        // With this flag set, `name(row)` returns the bytes as they are, and skips the lossy UTF-8
        // conversion.
        r.flags |= kNameIsText;
    }
    chunk.rows.push_back(r);
    return size_++;
}

void Listing::set_metadata(size_t row, bool is_dir, uint64_t size,
                           std::optional<std::pair<int64_t, uint32_t>> modified) {
    Row& r = own_row(row);
    // Only the name-text flag and the sync bits survive. The directory, link and time flags are
    // set again from scratch, so `set_link` must be called after this method.
    r.flags = static_cast<uint8_t>((r.flags & (kNameIsText | kSyncBits)) | (is_dir ? kDir : 0));
    r.size = size;
    if (modified) {
        r.flags |= kHasTime;
        r.seconds = modified->first;
        r.nanos = modified->second;
    } else {
        // A row without a time carries no leftover instant from an earlier value.
        r.seconds = 0;
        r.nanos = 0;
    }
}

void Listing::set_link(size_t row) {
    own_row(row).flags |= kLink;
}

void Listing::set_sync(size_t row, std::optional<SyncState> sync) {
    // Makes sure the `kNoSync` pattern is above every state, so `sync_of` decodes it as no state.
    static_assert(static_cast<uint8_t>(SyncState::Downloading) < (kNoSync >> kSyncShift));
    Row& r = own_row(row);
    const uint8_t stored =
        sync ? static_cast<uint8_t>(static_cast<uint8_t>(*sync) << kSyncShift) : kNoSync;
    r.flags = static_cast<uint8_t>((r.flags & ~kSyncBits) | stored);
}

void Listing::set_records(size_t row, ItemRecords records) {
    addresses_.reset(); // the record id may be another
    set_sync(row, records.sync);
    // The sync state is always written. When every record field is empty, no record is created and
    // any record the row already has is left unchanged.
    if (!records.content_hash && !records.record_id && !records.availability && !records.share &&
        !records.history && !records.metadata) {
        return;
    }
    Extra& x = extra_of(row);
    x.content_hash = records.content_hash;
    x.record_id = records.record_id;
    x.availability = std::move(records.availability);
    x.share = std::move(records.share);
    x.history = std::move(records.history);
    x.metadata = std::move(records.metadata);
}

void Listing::set_share(size_t row, std::optional<ShareProjection> share) {
    // A record is created only to hold a value. Clearing the share on a row without a record does
    // nothing, which also avoids copying a shared chunk.
    if (share || find_extra(row) != nullptr) {
        extra_of(row).share = std::move(share);
    }
}

void Listing::set_history(size_t row, std::optional<HistoryProjection> history) {
    if (history || find_extra(row) != nullptr) {
        extra_of(row).history = std::move(history);
    }
}

// `keep` is indexed by the listing's row number and must cover every row. Chunks whose rows all
// stay are reused as they are. Any other chunk becomes one new chunk holding exactly its kept
// rows, or no chunk when none are kept.
void Listing::keep_marked(const std::vector<bool>& keep) {
    addresses_.reset();
    std::vector<std::shared_ptr<Chunk>> kept;
    kept.reserve(chunks_.size());
    for (size_t c = 0; c < chunks_.size(); ++c) {
        const Chunk& chunk = *chunks_[c];
        const size_t first = starts_[c];
        size_t count = 0;
        for (size_t i = 0; i < chunk.rows.size(); ++i) {
            count += keep[first + i] ? 1 : 0;
        }
        if (count == chunk.rows.size()) {
            kept.push_back(std::move(chunks_[c])); // every row stays: the chunk as it is
            continue;
        }
        // The records of a chunk no other listing shares are moved, not copied.
        Chunk* taken = chunks_[c].use_count() == 1 ? chunks_[c].get() : nullptr;
        ChunkWriter out(kept, count);
        for (size_t i = 0; i < chunk.rows.size(); ++i) {
            const Row& r = chunk.rows[i];
            const Extra* x = chunk.extra_of(r);
            if (!keep[first + i]) {
                // A dropped row that held its own path leaves the override count.
                path_overrides_ -= x != nullptr && x->path ? 1 : 0;
            } else if (taken != nullptr && x != nullptr) {
                out.add_taken(r, chunk.name_of(r), &taken->extras[r.extra]);
            } else {
                out.add(r, chunk.name_of(r), x);
            }
        }
    }
    chunks_ = std::move(kept);
    // Rows were dropped, so the first row number of each chunk must be worked out again.
    count_rows();
}

// `order[i]` is the old row number that becomes row `i`. It must be a permutation of all rows. The
// rows are rearranged inside the existing chunks only when no chunk is shared, so other listings
// never see the change.
void Listing::reorder(const std::vector<uint32_t>& order) {
    if (std::all_of(chunks_.begin(), chunks_.end(),
                    [](const auto& chunk) { return chunk.use_count() == 1; })) {
        permute_in_place(order);
    } else {
        permute_into_new_chunks(order);
    }
    if (addresses_) {
        // `new_row` is the inverse of `order`. Example: order {2,0,1} gives new_row {1,2,0},
        // meaning old row 0 is now row 1.
        std::vector<uint32_t> new_row(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            new_row[order[i]] = static_cast<uint32_t>(i);
        }
        addresses_ = std::make_shared<const AddressIndex>(addresses_->renumbered(new_row));
    }
}

void Listing::permute_in_place(const std::vector<uint32_t>& order) {
    // Each chunk gets room for the names of the rows that come into it from another chunk.
    std::vector<size_t> incoming(chunks_.size());
    for (size_t c = 0; c < chunks_.size(); ++c) {
        const size_t end = starts_[c] + chunks_[c]->rows.size();
        for (size_t i = starts_[c]; i < end; ++i) {
            if (const Place from = locate(order[i]); from.chunk != c) {
                incoming[c] += chunk_of(from).rows[from.row].name_len;
            }
        }
    }
    // The room is reserved up front so the appends below grow each names block at most once.
    for (size_t c = 0; c < chunks_.size(); ++c) {
        chunks_[c]->names.reserve(chunks_[c]->names.size() + incoming[c]);
    }
    // Puts the row (whose name and record are in chunk `from`) at a place: a row from another
    // chunk brings its name and record along (appended there: what it leaves behind in its
    // chunk is dropped at the end).
    auto put = [&](const Place& at, Row r, size_t from) {
        Chunk& chunk = *chunks_[at.chunk];
        // A row that stays in its own chunk keeps its `name_at` and record index, because those
        // bytes and records stay where they are.
        if (from != at.chunk) {
            Chunk& source = *chunks_[from];
            const auto name_at = static_cast<uint32_t>(chunk.names.size());
            // `chunk` and `source` are different chunks here. Names are appended, never
            // overwritten, so a row still waiting to move can read its old name bytes until the
            // compaction at the end.
            chunk.names.append(source.names, r.name_at, r.name_len);
            r.name_at = name_at;
            if (r.extra != kNoExtra) {
                chunk.extras.push_back(std::move(source.extras[r.extra]));
                r.extra = static_cast<uint32_t>(chunk.extras.size() - 1);
            }
        }
        chunk.rows[at.row] = r;
    };
    // The rows move cycle by cycle: row i takes the row that was at order[i].
    std::vector<bool> placed(size_);
    for (size_t start = 0; start < size_; ++start) {
        if (placed[start]) {
            continue;
        }
        const Place first = locate(start);
        // The first slot of a cycle is overwritten first, so its row is copied out and placed
        // last.
        const Row held = chunk_of(first).rows[first.row];
        Place place = first;
        for (size_t at = start;;) {
            placed[at] = true;
            const size_t next = order[at];
            if (next == start) {
                put(place, held, first.chunk);
                break;
            }
            const Place from = locate(next);
            put(place, chunk_of(from).rows[from.row], from.chunk);
            at = next;
            place = from;
        }
    }
    // What the rows that left each chunk leave behind goes.
    for (auto& chunk : chunks_) {
        Chunk kept;
        kept.rows = std::move(chunk->rows);
        // Reserves about half of the grown block, which still holds the bytes of rows that left.
        kept.names.reserve(chunk->names.size() - chunk->names.size() / 2);
        // Rebuilds names and records in row order, keeping only what the chunk's current rows
        // refer to.
        for (Row& r : kept.rows) {
            const auto name_at = static_cast<uint32_t>(kept.names.size());
            kept.names.append(chunk->names, r.name_at, r.name_len);
            r.name_at = name_at;
            if (r.extra != kNoExtra) {
                kept.extras.push_back(std::move(chunk->extras[r.extra]));
                r.extra = static_cast<uint32_t>(kept.extras.size() - 1);
            }
        }
        ChunkWriter::trim(kept);
        *chunk = std::move(kept);
    }
}

// Copies the rows in their new order into fresh chunks of `kChunkRows` rows. The old chunks stay
// untouched for the listings that share them, and records are moved only out of chunks that no
// other listing holds.
void Listing::permute_into_new_chunks(const std::vector<uint32_t>& order) {
    // The records of chunks no other listing shares are moved, not copied.
    std::vector<bool> take(chunks_.size());
    for (size_t c = 0; c < chunks_.size(); ++c) {
        take[c] = chunks_[c].use_count() == 1;
    }
    std::vector<std::shared_ptr<Chunk>> sorted;
    sorted.reserve(chunks_.size());
    {
        ChunkWriter out(sorted, kChunkRows);
        for (uint32_t i : order) {
            const Place at = locate(i);
            Chunk& chunk = *chunks_[at.chunk];
            const Row& r = chunk.rows[at.row];
            if (take[at.chunk] && r.extra != kNoExtra) {
                out.add_taken(r, chunk.name_of(r), &chunk.extras[r.extra]);
            } else {
                out.add(r, chunk.name_of(r), chunk.extra_of(r));
            }
        }
    }
    chunks_ = std::move(sorted);
    count_rows();
}

// Returns a new listing, without changing this one, together with the row shift that maps old rows
// to new ones. `removed` is walked in ascending order. Added row k goes before old row
// `before[k]`, so `before` must have at least as many values as `added` has rows.
SplicedListing Listing::spliced(std::span<const uint32_t> removed, const Listing& added,
                                std::span<const uint32_t> before) const {
    SplicedListing out{Listing(folder_), {}};
    Listing& next = out.listing;
    RowShift& shift = out.shift;
    shift.removed.assign(removed.begin(), removed.end());
    shift.added.reserve(added.size());
    // The count starts from this listing's and is lowered for each removed row with its own path,
    // and raised for each added one.
    next.path_overrides_ = path_overrides_;
    next.chunks_.reserve(chunks_.size() + 1);
    // Where each added row goes: before row places[k] of this listing.
    std::vector<size_t> places(added.size());
    // The insertion points are made non-decreasing and capped at the size. Example: before {5,3,9}
    // with 7 rows gives places {5,5,7}.
    for (size_t k = 0, at = 0; k < added.size(); ++k) {
        at = std::min<size_t>(std::max<size_t>(before[k], at), size_);
        places[k] = at;
    }
    size_t written = 0; // rows of the new listing so far
    size_t k = 0;       // the next added row
    // Added rows are always copied, because `added` is const. `written` counts the rows of the new
    // listing so far, so it is each added row's new row number.
    auto put_added = [&](ChunkWriter& to) {
        const Place at = added.locate(k++);
        const Chunk& chunk = added.chunk_of(at);
        const Row& r = chunk.rows[at.row];
        const Extra* x = chunk.extra_of(r);
        next.path_overrides_ += x != nullptr && x->path ? 1 : 0;
        shift.added.push_back(static_cast<uint32_t>(written++));
        to.add(r, chunk.name_of(r), x);
    };
    // With no rows here, all added rows go into fresh chunks, and the chunk loop below does not
    // run.
    if (chunks_.empty()) {
        ChunkWriter to(next.chunks_, kChunkRows);
        while (k < added.size()) {
            put_added(to);
        }
    }
    size_t gone = 0; // rows of `removed` passed so far
    for (size_t c = 0; c < chunks_.size(); ++c) {
        const Chunk& chunk = *chunks_[c];
        const size_t first = starts_[c], end = first + chunk.rows.size();
        const bool last = c + 1 == chunks_.size();
        size_t gone_end = gone, k_end = k;
        while (gone_end < removed.size() && removed[gone_end] < end) {
            ++gone_end;
        }
        // The last chunk also takes every added row placed at its end, which includes every place
        // equal to the size.
        while (k_end < added.size() && (last || places[k_end] < end)) {
            ++k_end;
        }
        if (gone_end == gone && k_end == k) {
            // Both listings now hold this chunk. Later writes to either one copy it first, through
            // `own`.
            next.chunks_.push_back(chunks_[c]); // untouched: shared
            written += chunk.rows.size();
            continue;
        }
        // The chunk made anew, split in even parts when it grew past twice the usual size.
        const size_t count = chunk.rows.size() - (gone_end - gone) + (k_end - k);
        // Example: if `kChunkRows` were 100, a count of 250 would give 3 parts, written as chunks
        // of 84, 84 and 82 rows. A count of up to 200 stays in one chunk.
        const size_t parts = count <= 2 * kChunkRows ? 1 : (count + kChunkRows - 1) / kChunkRows;
        ChunkWriter to(next.chunks_, (count + parts - 1) / parts);
        for (size_t i = 0; i < chunk.rows.size(); ++i) {
            const size_t row = first + i;
            // Added rows placed at or before `row` come first. An added row placed at a removed
            // row still lands where that row was.
            while (k < k_end && places[k] <= row) {
                put_added(to);
            }
            const Row& r = chunk.rows[i];
            if (gone < gone_end && removed[gone] == row) {
                ++gone;
                if (const Extra* x = chunk.extra_of(r); x != nullptr && x->path) {
                    --next.path_overrides_;
                }
                continue;
            }
            to.add(r, chunk.name_of(r), chunk.extra_of(r));
            ++written;
        }
        // Added rows placed at this chunk's end come after all of its rows.
        while (k < k_end) {
            put_added(to);
        }
    }
    next.count_rows();
    // Many small chunks (rows taken out over time) are put together again.
    if (next.chunks_.size() > 2 * (next.size_ / kChunkRows) + 8) {
        std::vector<std::shared_ptr<Chunk>> joined;
        {
            ChunkWriter to(joined, kChunkRows);
            for (const auto& chunk : next.chunks_) {
                for (const Row& r : chunk->rows) {
                    to.add(r, chunk->name_of(r), chunk->extra_of(r));
                }
            }
        }
        next.chunks_ = std::move(joined);
        next.count_rows();
    }
    if (addresses_) {
        // The index is patched from the row shift rather than built again.
        next.addresses_ = std::make_shared<const AddressIndex>(addresses_->patched(shift, next));
    }
    return out;
}

void Listing::index_addresses() {
    // Writes such as `push_back`, `add_item`, `keep_marked` and `set_records` drop the index,
    // while `reorder` and `spliced` carry it over.
    addresses_ = std::make_shared<const AddressIndex>(AddressIndex::build(*this));
}

std::optional<size_t> Listing::find_key(const EntryKey& key) const {
    if (addresses_) {
        return addresses_->find(*this, key);
    }
    // Without an index, the rows are scanned and the first one whose key has the same kind and
    // bytes is returned.
    for (size_t i = 0; i < size_; ++i) {
        const EntryKey k = entry_key(*this, i);
        if (k.kind == key.kind && k.bytes == key.bytes) {
            return i;
        }
    }
    return std::nullopt;
}

bool Listing::same_entry(size_t row, const Listing& other, size_t other_row) const {
    // Across folders, paths that look the same are built from different bases, so the full entries
    // are compared instead of the compact rows.
    if (folder_ != other.folder_) {
        return (*this)[row] == other[other_row];
    }
    const Place a = locate(row), b = other.locate(other_row);
    const Chunk& ca = chunk_of(a);
    const Chunk& cb = other.chunk_of(b);
    return same_row(ca, ca.rows[a.row], cb, cb.rows[b.row]);
}

size_t Listing::memory_bytes() const {
    // Counts capacity rather than size. A chunk that several listings share is counted in full by
    // each of them.
    size_t bytes = sizeof(*this) + chunks_.capacity() * sizeof(chunks_[0]) +
                   starts_.capacity() * sizeof(uint32_t) +
                   (addresses_ ? addresses_->memory_bytes() : 0);
    for (const auto& chunk : chunks_) {
        bytes += sizeof(Chunk) + chunk->rows.capacity() * sizeof(Row) + chunk->names.capacity() +
                 chunk->extras.capacity() * sizeof(Extra);
    }
    return bytes;
}

// Creates an empty record when the row has none, after copying a shared chunk. The reference stays
// valid only until another record is added to the same chunk.
Listing::Extra& Listing::extra_of(size_t row) {
    const Place at = locate(row);
    Chunk& chunk = own(at.chunk);
    Row& r = chunk.rows[at.row];
    if (r.extra == kNoExtra) {
        r.extra = static_cast<uint32_t>(chunk.extras.size());
        chunk.extras.emplace_back();
    }
    return chunk.extras[r.extra];
}

// Unlike `extra_of`, this neither creates a record nor copies a chunk, and returns null when the
// row has none.
const Listing::Extra* Listing::find_extra(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    return chunk.extra_of(chunk.rows[at.row]);
}

// ---- Listing: read ---------------------------------------------------------------------------

const FileEntry Listing::operator[](size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    const Row& r = chunk.rows[at.row];
    const Extra* x = chunk.extra_of(r);
    FileEntry e;
    e.is_dir = (r.flags & kDir) != 0;
    e.size = r.size;
    e.name = x != nullptr && x->name ? *x->name : name(row);
    e.path = x != nullptr && x->path ? *x->path : folder_ / chunk.name_of(r);
    e.modified = modified(row);
    e.mime = std::string(mime(row));
    e.sync = sync_of(r.flags & kSyncBits, kSyncShift);
    if (x != nullptr) {
        e.content_hash = x->content_hash;
        e.record_id = x->record_id;
        e.availability = x->availability;
        e.share = x->share;
        e.history = x->history;
        e.metadata = x->metadata;
    }
    return e;
}

const FileEntry Listing::at(size_t row) const {
    if (row >= size_) {
        throw std::out_of_range("Listing::at");
    }
    return (*this)[row];
}

std::vector<FileEntry> Listing::to_vector() const {
    std::vector<FileEntry> out;
    out.reserve(size_);
    for (size_t i = 0; i < size_; ++i) {
        out.push_back((*this)[i]);
    }
    return out;
}

// The stored bytes, which may be cut short or not be UTF-8. A name kept in the record is ignored
// here.
std::string_view Listing::raw_name(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    return chunk.name_of(chunk.rows[at.row]);
}

std::string Listing::name(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    const Row& r = chunk.rows[at.row];
    if (const Extra* x = chunk.extra_of(r); x != nullptr && x->name) {
        return *x->name;
    }
    const std::string_view raw = chunk.name_of(r);
    // Bytes that are not valid UTF-8 go through the lossy conversion, so the result can differ
    // from `raw_name`.
    return (r.flags & kNameIsText) != 0 ? std::string(raw) : morv_base::lossy_utf8(raw);
}

bool Listing::name_is_raw(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    const Row& r = chunk.rows[at.row];
    const Extra* x = chunk.extra_of(r);
    // True only when the shown name is exactly the raw bytes.
    return (x == nullptr || !x->name) && (r.flags & kNameIsText) != 0;
}

std::optional<LocalDateTime> Listing::modified(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    const Row& r = chunk.rows[at.row];
    // A stored time exists only when conversion failed or gave different fields, so it is checked
    // first.
    if (const Extra* x = chunk.extra_of(r); x != nullptr && x->modified) {
        return x->modified;
    }
    if ((r.flags & kHasTime) == 0) {
        return std::nullopt;
    }
    // Can still give no time when `local_date_time` fails for this instant.
    return local_date_time(r.seconds, r.nanos);
}

std::string_view Listing::mime(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    const Row& r = chunk.rows[at.row];
    // The view points into the row's record or into the static table. A view into the record lasts
    // only as long as that record is unchanged.
    if (const Extra* x = chunk.extra_of(r); x != nullptr && x->mime) {
        return *x->mime;
    }
    return mime_text(r.mime);
}

bool Listing::is_dir(size_t row) const {
    return (row_at(row).flags & kDir) != 0;
}

bool Listing::is_link(size_t row) const {
    return (row_at(row).flags & kLink) != 0;
}

uint64_t Listing::size_of(size_t row) const {
    return row_at(row).size;
}

std::filesystem::path Listing::path(size_t row) const {
    const Place at = locate(row);
    const Chunk& chunk = chunk_of(at);
    const Row& r = chunk.rows[at.row];
    if (const Extra* x = chunk.extra_of(r); x != nullptr && x->path) {
        return *x->path;
    }
    return folder_ / chunk.name_of(r);
}

bool Listing::has_path(size_t row, const std::filesystem::path& p) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->path) {
        return *x->path == p;
    }
    // Comparing the last component first avoids building a path for most rows.
    return raw_name(row) == morv_base::last_component(p.native()) && path(row) == p;
}

std::optional<std::array<uint8_t, 16>> Listing::record_id(size_t row) const {
    const Extra* x = find_extra(row);
    return x != nullptr ? x->record_id : std::nullopt;
}

// Scans every row in order and returns the first match. A row with a stored path is compared only
// by that path.
std::optional<size_t> Listing::find_path(const std::filesystem::path& p) const {
    // Most rows differ in the last component: compare that first, the whole path only then.
    const std::string last = morv_base::last_component(p.native());
    for (size_t c = 0; c < chunks_.size(); ++c) {
        const Chunk& chunk = *chunks_[c];
        for (size_t i = 0; i < chunk.rows.size(); ++i) {
            const Row& r = chunk.rows[i];
            const size_t row = starts_[c] + i;
            if (const Extra* x = chunk.extra_of(r); x != nullptr && x->path) {
                if (*x->path == p) {
                    return row;
                }
            } else if (chunk.name_of(r) == last && path(row) == p) {
                return row;
            }
        }
    }
    return std::nullopt;
}

// An empty name is never hidden.
bool Listing::is_hidden(size_t row) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->name) {
        return !x->name->empty() && x->name->front() == '.';
    }
    const std::string_view raw = raw_name(row);
    return !raw.empty() && raw.front() == '.'; // a dot is the same byte in the shown name
}

bool Listing::same_row(const Chunk& ca, const Row& a, const Chunk& cb, const Row& b) {
    // Cheap fields are compared first. Equal `name_len` values are checked before the name bytes
    // are compared.
    if (a.flags != b.flags || a.size != b.size || a.mime != b.mime || a.name_len != b.name_len) {
        return false;
    }
    // The instant counts only when the time flag is set. Equal flags were already checked, so both
    // rows have or lack it alike.
    if ((a.flags & kHasTime) != 0 && (a.seconds != b.seconds || a.nanos != b.nanos)) {
        return false;
    }
    if (ca.name_of(a) != cb.name_of(b)) {
        return false;
    }
    // A row without extras equals one whose extras were all cleared again.
    static const Extra kNone;
    const Extra* xa = ca.extra_of(a);
    const Extra* xb = cb.extra_of(b);
    return (xa != nullptr ? *xa : kNone) == (xb != nullptr ? *xb : kNone);
}

// Listings of different sizes are never equal. Otherwise each row is compared in turn.
bool Listing::operator==(const Listing& other) const {
    if (size_ != other.size_) {
        return false;
    }
    if (folder_ != other.folder_) {
        // Paths come from different folders (or were given one by one): compare the entries.
        for (size_t i = 0; i < size_; ++i) {
            if ((*this)[i] != other[i]) {
                return false;
            }
        }
        return true;
    }
    for (size_t c = 0; c < chunks_.size(); ++c) {
        const Chunk& chunk = *chunks_[c];
        const size_t first = starts_[c];
        if (first < other.size_) {
            const Place there = other.locate(first);
            // A chunk that both listings hold, starting at the same row, has the same rows, so its
            // rows are not compared one by one.
            if (there.row == 0 && other.chunks_[there.chunk] == chunks_[c]) {
                continue; // one chunk shared by both
            }
        }
        for (size_t i = 0; i < chunk.rows.size(); ++i) {
            // Otherwise each row is found in `other` by its row number, wherever `other`'s chunk
            // borders lie.
            const Place b = other.locate(first + i);
            const Chunk& cb = other.chunk_of(b);
            if (!same_row(chunk, chunk.rows[i], cb, cb.rows[b.row])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace file_explorer::folder

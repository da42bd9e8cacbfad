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

struct MimeTable {
    std::vector<std::string_view> texts;                        // by index
    std::unordered_map<std::string_view, uint8_t> by_text;      // text to index
    std::unordered_map<std::string_view, uint8_t> by_extension; // lower-case extension to index
};

constexpr std::string_view kUnknownMime = "application/octet-stream";
constexpr std::string_view kFolderMime = "inode/directory";

const MimeTable& mime_table() {
    static const MimeTable table = [] {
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
        auto index_of = [&](std::string_view text) {
            auto [it, added] = t.by_text.emplace(text, static_cast<uint8_t>(t.texts.size()));
            if (added) {
                t.texts.push_back(text);
            }
            return it->second;
        };
        index_of(kUnknownMime); // index 0
        index_of(kFolderMime);
        for (const auto& [extension, text] : kByExtension) {
            t.by_extension.emplace(extension, index_of(text));
        }
        return t;
    }();
    return table;
}

bool same_fields(const LocalDateTime& a, const LocalDateTime& b) {
    return a.unix_seconds == b.unix_seconds && a.nanos == b.nanos && a.year == b.year &&
           a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.utc_offset_seconds == b.utc_offset_seconds;
}

std::optional<SyncState> sync_of(uint8_t stored) {
    if (stored > static_cast<uint8_t>(SyncState::Downloading)) {
        return std::nullopt;
    }
    return static_cast<SyncState>(stored);
}

} // namespace

uint8_t mime_index_for_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return 0;
    }
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() > 16 || !morv_base::is_valid_utf8(ext)) {
        return 0; // no known extension is that long
    }
    char lower[16];
    for (size_t i = 0; i < ext.size(); ++i) {
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
    }
    const auto& table = mime_table().by_extension;
    const auto it = table.find(std::string_view(lower, ext.size()));
    return it == table.end() ? 0 : it->second;
}

std::optional<uint8_t> mime_index(std::string_view mime) {
    const auto& table = mime_table().by_text;
    const auto it = table.find(mime);
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string_view mime_text(uint8_t index) {
    const auto& texts = mime_table().texts;
    return index < texts.size() ? texts[index] : kUnknownMime;
}

// ---- Listing: made from entries ------------------------------------------------------------

Listing::Listing(const std::vector<FileEntry>& entries) {
    if (!entries.empty()) {
        folder_ = entries.front().path.parent_path();
    }
    for (const FileEntry& e : entries) {
        push_back(e);
    }
}

Listing::Listing(std::initializer_list<FileEntry> entries)
    : Listing(std::vector<FileEntry>(entries)) {}

void Listing::push_back(const FileEntry& e) {
    addresses_.reset();
    std::string raw = morv_base::last_component(e.path.native());
    if (raw.size() > UINT16_MAX) {
        raw.clear(); // kept whole as the path below
    }
    const size_t row = add_item(raw);
    std::optional<std::pair<int64_t, uint32_t>> instant;
    if (e.modified) {
        instant = std::pair(e.modified->unix_seconds, e.modified->nanos);
    }
    set_metadata(row, e.is_dir, e.size, instant);
    Row& r = rows_[row];
    r.mime = mime_index(e.mime).value_or(0);
    r.sync = e.sync ? static_cast<uint8_t>(*e.sync) : kNoSync;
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
    if (mime_text(r.mime) != e.mime) {
        extra_of(row).mime = e.mime;
    }
    if (name(row) != e.name) {
        extra_of(row).name = e.name;
    }
    if (path(row).native() != e.path.native()) {
        extra_of(row).path = e.path;
        ++path_overrides_;
    }
    if (e.modified) {
        const auto local = local_date_time(e.modified->unix_seconds, e.modified->nanos);
        if (!local || !same_fields(*local, *e.modified)) {
            extra_of(row).modified = e.modified;
        }
    }
}

// ---- Listing: made by the lister -----------------------------------------------------------

size_t Listing::add_item(std::string_view raw_name) {
    addresses_.reset();
    Row r;
    r.name_at = static_cast<uint32_t>(names_.size());
    r.name_len = static_cast<uint16_t>(std::min<size_t>(raw_name.size(), UINT16_MAX));
    names_.append(raw_name.substr(0, r.name_len));
    r.mime = mime_index_for_name(raw_name);
    if (morv_base::is_valid_utf8(raw_name)) {
        r.flags |= kNameIsText;
    }
    rows_.push_back(r);
    return rows_.size() - 1;
}

void Listing::set_metadata(size_t row, bool is_dir, uint64_t size,
                           std::optional<std::pair<int64_t, uint32_t>> modified) {
    Row& r = rows_[row];
    r.flags = static_cast<uint8_t>((r.flags & kNameIsText) | (is_dir ? kDir : 0));
    r.size = size;
    if (modified) {
        r.flags |= kHasTime;
        r.seconds = modified->first;
        r.nanos = modified->second;
    } else {
        r.seconds = 0;
        r.nanos = 0;
    }
}

void Listing::set_link(size_t row) {
    rows_[row].flags |= kLink;
}

void Listing::set_sync(size_t row, std::optional<SyncState> sync) {
    rows_[row].sync = sync ? static_cast<uint8_t>(*sync) : kNoSync;
}

void Listing::set_records(size_t row, ItemRecords records) {
    addresses_.reset(); // the record id may be another
    set_sync(row, records.sync);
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
    if (share || find_extra(row) != nullptr) {
        extra_of(row).share = std::move(share);
    }
}

void Listing::set_history(size_t row, std::optional<HistoryProjection> history) {
    if (history || find_extra(row) != nullptr) {
        extra_of(row).history = std::move(history);
    }
}

void Listing::reorder(const std::vector<uint32_t>& order) {
    std::vector<Row> sorted;
    sorted.reserve(order.size());
    for (uint32_t i : order) {
        sorted.push_back(rows_[i]);
    }
    rows_ = std::move(sorted);
    if (addresses_) {
        std::vector<uint32_t> new_row(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            new_row[order[i]] = static_cast<uint32_t>(i);
        }
        addresses_ = std::make_shared<const AddressIndex>(addresses_->renumbered(new_row));
    }
}

SplicedListing Listing::spliced(std::span<const uint32_t> removed, const Listing& added,
                                std::span<const uint32_t> before) const {
    SplicedListing out{Listing(folder_), {}};
    Listing& next = out.listing;
    RowShift& shift = out.shift;
    shift.removed.assign(removed.begin(), removed.end());
    shift.added.reserve(added.rows_.size());
    const size_t count = rows_.size() - removed.size() + added.rows_.size();
    next.rows_.reserve(count);
    next.extras_ = extras_;
    next.path_overrides_ = path_overrides_;
    // The rows kept refer to this listing's names block (their offsets stay for now), the
    // rows put in to `added`'s block, at offsets past this one's end.
    const auto names_end = static_cast<uint32_t>(names_.size());
    size_t used_names = 0;
    size_t used_extras = 0;
    size_t gone = 0; // rows of `removed` passed so far
    auto keep = [&](size_t from, size_t to) {
        for (size_t row = from; row < to; ++row) {
            if (gone < removed.size() && removed[gone] == row) {
                ++gone;
                if (const Extra* x = find_extra(row); x != nullptr && x->path) {
                    --next.path_overrides_;
                }
                continue;
            }
            const Row& r = rows_[row];
            used_names += r.name_len;
            used_extras += r.extra != kNoExtra ? 1 : 0;
            next.rows_.push_back(r);
        }
    };
    size_t at = 0; // the next row of this listing to copy
    for (size_t k = 0; k < added.rows_.size(); ++k) {
        const size_t place = std::min<size_t>(std::max<size_t>(before[k], at), rows_.size());
        keep(at, place);
        at = place;
        Row r = added.rows_[k];
        r.name_at += names_end;
        r.extra = kNoExtra;
        if (const Extra* x = added.find_extra(k)) {
            r.extra = static_cast<uint32_t>(next.extras_.size());
            next.extras_.push_back(*x);
            next.path_overrides_ += x->path ? 1 : 0;
            ++used_extras;
        }
        used_names += r.name_len;
        shift.added.push_back(static_cast<uint32_t>(next.rows_.size()));
        next.rows_.push_back(r);
    }
    keep(at, rows_.size());

    // The names: both blocks one after the other, or only the bytes still named.
    const size_t all_names = names_.size() + added.names_.size();
    if (all_names <= 2 * used_names + 65536) {
        next.names_.reserve(all_names);
        next.names_.append(names_);
        next.names_.append(added.names_);
    } else {
        next.names_.reserve(used_names);
        for (Row& r : next.rows_) {
            const std::string& block = r.name_at < names_end ? names_ : added.names_;
            const size_t from = r.name_at < names_end ? r.name_at : r.name_at - names_end;
            const auto to = static_cast<uint32_t>(next.names_.size());
            next.names_.append(block, from, r.name_len);
            r.name_at = to;
        }
    }
    // Records of rows taken out stay behind in the extras until they are most of them.
    if (next.extras_.size() > 2 * used_extras + 64) {
        std::vector<Extra> extras;
        extras.reserve(used_extras);
        for (Row& r : next.rows_) {
            if (r.extra != kNoExtra) {
                extras.push_back(std::move(next.extras_[r.extra]));
                r.extra = static_cast<uint32_t>(extras.size() - 1);
            }
        }
        next.extras_ = std::move(extras);
    }
    if (addresses_) {
        next.addresses_ = std::make_shared<const AddressIndex>(addresses_->patched(shift, next));
    }
    return out;
}

void Listing::index_addresses() {
    addresses_ = std::make_shared<const AddressIndex>(AddressIndex::build(*this));
}

std::optional<size_t> Listing::find_key(const EntryKey& key) const {
    if (addresses_) {
        return addresses_->find(*this, key);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const EntryKey k = entry_key(*this, i);
        if (k.kind == key.kind && k.bytes == key.bytes) {
            return i;
        }
    }
    return std::nullopt;
}

bool Listing::same_entry(size_t row, const Listing& other, size_t other_row) const {
    if (folder_ != other.folder_) {
        return (*this)[row] == other[other_row];
    }
    return same_row(rows_[row], other.rows_[other_row], other);
}

size_t Listing::memory_bytes() const {
    return sizeof(*this) + names_.capacity() + rows_.capacity() * sizeof(Row) +
           extras_.capacity() * sizeof(Extra) + (addresses_ ? addresses_->memory_bytes() : 0);
}

Listing::Extra& Listing::extra_of(size_t row) {
    Row& r = rows_[row];
    if (r.extra == kNoExtra) {
        r.extra = static_cast<uint32_t>(extras_.size());
        extras_.emplace_back();
    }
    return extras_[r.extra];
}

const Listing::Extra* Listing::find_extra(size_t row) const {
    const uint32_t at = rows_[row].extra;
    return at == kNoExtra ? nullptr : &extras_[at];
}

// ---- Listing: read ---------------------------------------------------------------------------

const FileEntry Listing::operator[](size_t row) const {
    const Row& r = rows_[row];
    const Extra* x = find_extra(row);
    FileEntry e;
    e.is_dir = (r.flags & kDir) != 0;
    e.size = r.size;
    e.name = x != nullptr && x->name ? *x->name : name(row);
    e.path = x != nullptr && x->path ? *x->path : folder_ / raw_name(row);
    e.modified = modified(row);
    e.mime = std::string(mime(row));
    e.sync = sync_of(r.sync);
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
    if (row >= rows_.size()) {
        throw std::out_of_range("Listing::at");
    }
    return (*this)[row];
}

std::vector<FileEntry> Listing::to_vector() const {
    std::vector<FileEntry> out;
    out.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        out.push_back((*this)[i]);
    }
    return out;
}

std::string_view Listing::raw_name(size_t row) const {
    const Row& r = rows_[row];
    return std::string_view(names_).substr(r.name_at, r.name_len);
}

std::string Listing::name(size_t row) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->name) {
        return *x->name;
    }
    const std::string_view raw = raw_name(row);
    return (rows_[row].flags & kNameIsText) != 0 ? std::string(raw) : morv_base::lossy_utf8(raw);
}

bool Listing::name_is_raw(size_t row) const {
    const Extra* x = find_extra(row);
    return (x == nullptr || !x->name) && (rows_[row].flags & kNameIsText) != 0;
}

std::optional<LocalDateTime> Listing::modified(size_t row) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->modified) {
        return x->modified;
    }
    const Row& r = rows_[row];
    if ((r.flags & kHasTime) == 0) {
        return std::nullopt;
    }
    return local_date_time(r.seconds, r.nanos);
}

std::string_view Listing::mime(size_t row) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->mime) {
        return *x->mime;
    }
    return mime_text(rows_[row].mime);
}

bool Listing::is_dir(size_t row) const {
    return (rows_[row].flags & kDir) != 0;
}

bool Listing::is_link(size_t row) const {
    return (rows_[row].flags & kLink) != 0;
}

uint64_t Listing::size_of(size_t row) const {
    return rows_[row].size;
}

std::filesystem::path Listing::path(size_t row) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->path) {
        return *x->path;
    }
    return folder_ / raw_name(row);
}

bool Listing::has_path(size_t row, const std::filesystem::path& p) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->path) {
        return *x->path == p;
    }
    return raw_name(row) == morv_base::last_component(p.native()) && path(row) == p;
}

std::optional<std::array<uint8_t, 16>> Listing::record_id(size_t row) const {
    const Extra* x = find_extra(row);
    return x != nullptr ? x->record_id : std::nullopt;
}

std::optional<size_t> Listing::find_path(const std::filesystem::path& p) const {
    // Most rows differ in the last component: compare that first, the whole path only then.
    const std::string last = morv_base::last_component(p.native());
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (const Extra* x = find_extra(i); x != nullptr && x->path) {
            if (*x->path == p) {
                return i;
            }
        } else if (raw_name(i) == last && path(i) == p) {
            return i;
        }
    }
    return std::nullopt;
}

bool Listing::is_hidden(size_t row) const {
    if (const Extra* x = find_extra(row); x != nullptr && x->name) {
        return !x->name->empty() && x->name->front() == '.';
    }
    const std::string_view raw = raw_name(row);
    return !raw.empty() && raw.front() == '.'; // a dot is the same byte in the shown name
}

bool Listing::same_row(const Row& a, const Row& b, const Listing& other) const {
    if (a.flags != b.flags || a.size != b.size || a.mime != b.mime || a.sync != b.sync ||
        a.name_len != b.name_len) {
        return false;
    }
    if ((a.flags & kHasTime) != 0 && (a.seconds != b.seconds || a.nanos != b.nanos)) {
        return false;
    }
    if (std::string_view(names_).substr(a.name_at, a.name_len) !=
        std::string_view(other.names_).substr(b.name_at, b.name_len)) {
        return false;
    }
    // A row without extras equals one whose extras were all cleared again.
    static const Extra kNone;
    const Extra& xa = a.extra == kNoExtra ? kNone : extras_[a.extra];
    const Extra& xb = b.extra == kNoExtra ? kNone : other.extras_[b.extra];
    return xa == xb;
}

bool Listing::operator==(const Listing& other) const {
    if (rows_.size() != other.rows_.size()) {
        return false;
    }
    if (folder_ != other.folder_) {
        // Paths come from different folders (or were given one by one): compare the entries.
        for (size_t i = 0; i < rows_.size(); ++i) {
            if ((*this)[i] != other[i]) {
                return false;
            }
        }
        return true;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!same_row(rows_[i], other.rows_[i], other)) {
            return false;
        }
    }
    return true;
}

} // namespace file_explorer::folder

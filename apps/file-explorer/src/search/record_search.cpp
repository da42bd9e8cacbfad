// Publishing scan batches into the records catalog and resolving record addresses.
#include "search/record_search.hpp"

#include "i18n/i18n.hpp"
#include "search/search_entries.hpp"

#include <morv_actions/builders.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace file_explorer::search {

namespace {

constexpr char kUnitSeparator = '\x1F';
constexpr std::string_view kRecordPrefix = "files.record:";

// The effect codes of a view: local, stores nothing, shares nothing, touches no data, safe to
// repeat. The rest of the contract stays empty.
constexpr morv_actions::EffectCodes kViewEffects{0, 0, 0, 0, 1};

// The provenance line under each record hit. A batch formats the message once, with markers
// in place of its two arguments, and puts each record's texts where the markers stand; the
// texts themselves are never scanned, so they may hold anything.
class ProvenanceLine {
public:
    ProvenanceLine() {
        const std::string text = i18n::message_with_args(
            "files-search-record-provenance", {{"path", kPathMark}, {"record", kRecordMark}});
        size_t start = 0;
        for (;;) {
            const size_t path = text.find(kPathMark, start);
            const size_t record = text.find(kRecordMark, start);
            const size_t at = std::min(path, record);
            if (at == std::string::npos) {
                break;
            }
            pieces_.push_back(
                {text.substr(start, at - start), at == path ? Slot::Path : Slot::Record});
            start = at + (at == path ? kPathMark.size() : kRecordMark.size());
        }
        tail_ = text.substr(start);
    }
    std::string operator()(std::string_view path, std::string_view record) const {
        std::string out;
        out.reserve(tail_.size() + path.size() + record.size() + 16);
        for (const auto& piece : pieces_) {
            out += piece.text;
            out += piece.slot == Slot::Path ? path : record;
        }
        out += tail_;
        return out;
    }

private:
    static constexpr std::string_view kPathMark = "\x01path\x02";
    static constexpr std::string_view kRecordMark = "\x01record\x02";
    enum class Slot { Path, Record };
    struct Piece {
        std::string text;
        Slot slot;
    };
    std::vector<Piece> pieces_;
    std::string tail_;
};

// The icon of a record. It depends on the last name only (and on the root itself), and for a
// file only on the extension, so a batch asks the toolkit once per extension.
class RecordIcons {
public:
    uint8_t operator()(const PublishedRecord& record) {
        const size_t slash = record.path.find_last_of('/');
        const std::string_view name = slash == std::string::npos || record.path == "/"
                                          ? std::string_view(record.path)
                                          : std::string_view(record.path).substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        if (record.is_dir || dot == std::string_view::npos || dot == 0) {
            return ask(name, record.is_dir);
        }
        const std::string extension(name.substr(dot));
        if (auto it = by_extension_.find(extension); it != by_extension_.end()) {
            return it->second;
        }
        const uint8_t code = ask(name, false);
        by_extension_.emplace(extension, code);
        return code;
    }

private:
    static uint8_t ask(std::string_view name, bool is_dir) {
        return morv_ui::icons::icon_for_path(std::filesystem::path(name), is_dir).code;
    }
    std::unordered_map<std::string, uint8_t> by_extension_;
};

// Under the table's write lock.
void publish_locked(const RecordCatalogHandle& handle, RecordSearchTable& table,
                    std::vector<PublishedRecord> batch) {
    if (batch.empty()) {
        return;
    }
    const ProvenanceLine provenance;
    RecordIcons icon_code;
    for (auto& record : batch) {
        const std::string path_text = morv_base::lossy_utf8(record.path);
        const morv_actions::ActionAddress reveal = record_reveal_binding(record.record_id);
        morv_ui::SearchResult entry = search_entry_with_detail(
            encode_action_address(handle.name, record.label, reveal),
            provenance(path_text, std::string_view(reveal.resource).substr(kRecordPrefix.size())));
        entry.icon = icon_code(record);
        // The label and the path joined by the unit separator, built in place: a batch
        // publishes many records, and the texts are only copied once.
        std::string search_text;
        search_text.reserve(record.label.size() + 1 + path_text.size());
        search_text.append(record.label).append(1, kUnitSeparator).append(path_text);
        (void)upsert_search_entry(handle.catalog, reveal.resource, std::move(search_text),
                                  std::move(entry));
        const morv_base::Uuid id = record.record_id;
        table.records.insert_or_assign(id, std::move(record));
    }
}

} // namespace

PublishedRecord published_record(IndexEntry entry) {
    return PublishedRecord{std::move(entry.name), entry.path.native(), entry.record_id,
                           entry.is_dir};
}

size_t UuidHash::operator()(const morv_base::Uuid& id) const noexcept {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, id.data(), 8);
    std::memcpy(&b, id.data() + 8, 8);
    return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}

std::string record_address(const morv_base::Uuid& id) {
    return std::string(kRecordPrefix) + morv_base::uuid_text(id);
}

std::optional<morv_base::Uuid> record_id_of_address(std::string_view address) {
    if (!address.starts_with(kRecordPrefix)) {
        return std::nullopt;
    }
    auto id = morv_base::parse_uuid(address.substr(kRecordPrefix.size()));
    // Only the lower-case form is an address; other spellings name nothing.
    if (!id || morv_base::uuid_text(*id) != address.substr(kRecordPrefix.size())) {
        return std::nullopt;
    }
    return id;
}

morv_actions::ActionAddress record_reveal_binding(const morv_base::Uuid& id) {
    return {record_address(id), "reveal"};
}

void publish_record_batch(const RecordCatalogHandle& handle, uint64_t generation,
                          std::vector<PublishedRecord> batch) {
    RecordSearchTable& table = *handle.table;
    std::unique_lock lock(table.mutex);
    if (!table.built || table.generation != generation) {
        return; // a batch of another scan generation
    }
    publish_locked(handle, table, std::move(batch));
}

void reset_record_search(const RecordCatalogHandle& handle, uint64_t generation,
                         std::vector<PublishedRecord> batch) {
    RecordSearchTable& table = *handle.table;
    std::unique_lock lock(table.mutex);
    if (table.built && table.generation == generation) {
        return;
    }
    std::vector<std::string> published;
    published.reserve(table.records.size());
    for (const auto& [id, record] : table.records) {
        published.push_back(record_address(id));
    }
    handle.catalog.remove(published);
    table.records.clear();
    table.built = true;
    table.generation = generation;
    publish_locked(handle, table, std::move(batch));
}

std::optional<morv_actions::Resource> record_resource_for(const RecordCatalogHandle& handle,
                                                          std::string_view address) {
    RecordSearchTable& table = *handle.table;
    std::shared_lock lock(table.mutex);
    if (!table.built) {
        return std::nullopt;
    }
    const auto id = record_id_of_address(address);
    auto it = id ? table.records.find(*id) : table.records.end();
    if (it == table.records.end()) {
        return std::nullopt;
    }
    auto reveal = morv_actions::action_spec_with_payload(
        "reveal", "Reveal in Files", morv_actions::OperationType::ViewOrNavigation,
        "files.reveal-record", morv_base::uuid_text(it->second.record_id));
    if (!reveal) {
        return std::nullopt;
    }
    morv_actions::ActionContract view;
    view.effects = kViewEffects;
    return morv_actions::Resource::make(std::string(address), "files.record", it->second.label)
        .with_action(std::move(*reveal).with_contract(std::move(view)));
}

} // namespace file_explorer::search

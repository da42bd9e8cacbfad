// The record-index walk: discovery of the roots that carry an index, one page per step through
// version 3 (by cursor), version 2 (by offset) or the legacy record, and the rotating
// generation check that resets the walk when a root's index changes.
#include "search/record_index_scanner.hpp"

#include "folder/xattr.hpp"

#include <morv_base/digest.hpp>
#include <morv_base/hex.hpp>
#include <morv_base/path_components.hpp>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace file_explorer::search {
using folder::read_attribute;

namespace {

// Any attribute value whole: Linux caps one value at 64 KiB.
constexpr size_t kAnyValue = 65536;

void append_u64(std::string& out, uint64_t n) {
    // Writes n big-endian in exactly 8 bytes, so 1 becomes seven zero bytes followed by 0x01.
    // Because the width is fixed, adjacent fields cannot run into each other.
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((n >> shift) & 0xFF);
    }
}

void append_u32(std::string& out, uint32_t n) {
    // Writes 4 big-endian bytes; used only for the nanosecond part of the modification time.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((n >> shift) & 0xFF);
    }
}

void append_sized(std::string& out, std::string_view bytes) {
    // Puts an 8-byte length before the bytes, so "ab" then "c" and "a" then "bc" build different
    // generation inputs.
    append_u64(out, bytes.size());
    out += bytes;
}

// Roots in component order, each once.
std::vector<std::filesystem::path> sorted_unique(const std::vector<std::filesystem::path>& roots) {
    std::vector<std::pair<std::vector<std::string>, std::filesystem::path>> keyed;
    keyed.reserve(roots.size());
    for (const auto& root : roots) {
        // Roots are keyed by their path components, so roots with equal components collapse into
        // one. The stable sort keeps the first given of each, and the order stays fixed between
        // calls, which generation_cursor_ depends on.
        keyed.emplace_back(morv_base::path_components(root.native()), root);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    keyed.erase(std::unique(keyed.begin(), keyed.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                keyed.end());
    std::vector<std::filesystem::path> out;
    out.reserve(keyed.size());
    for (auto& [components, root] : keyed) {
        out.push_back(std::move(root));
    }
    return out;
}

} // namespace

RootIndexSnapshot RootIndexSnapshot::read(const std::filesystem::path& root) {
    RootIndexSnapshot s;
    // Read with kAnyValue, a larger limit than the parsers use. When a version-3 value is present,
    // the metadata and the other two attributes are left empty, so only that raw value and the
    // root path shape the generation.
    s.v3 = read_attribute(root, kRecordIndexV3Attribute, kAnyValue);
    if (s.v3) {
        return s; // nothing else goes into the generation
    }
    struct stat st {};
    // stat follows links. On failure metadata stays none, and the generation records it as
    // "missing".
    if (::stat(root.c_str(), &st) == 0) {
        Metadata m;
        m.size = static_cast<uint64_t>(st.st_size);
        // A negative seconds value cannot be cast to uint64_t, so the modification time is left
        // out while the size is kept.
        if (st.st_mtim.tv_sec >= 0) {
            m.modified = std::pair{static_cast<uint64_t>(st.st_mtim.tv_sec),
                                   static_cast<uint32_t>(st.st_mtim.tv_nsec)};
        }
        s.metadata = m;
    }
    s.v2 = read_attribute(root, kRecordIndexV2Attribute, kAnyValue);
    s.legacy = read_attribute(root, kRecordIndexAttribute, kAnyValue);
    return s;
}

std::string root_generation(const std::filesystem::path& root, const RootIndexSnapshot& snapshot) {
    // The tags end in a backslash and the digit zero, not in a NUL byte.
    std::string input = "morv.files.record-index-root-generation.v2\\0";
    append_sized(input, root.native());
    if (snapshot.v3) {
        input += "opaque-v3\\0";
        append_sized(input, *snapshot.v3);
    } else {
        // Separate tags keep an unreadable root apart from one whose size and time are really
        // zero.
        if (!snapshot.metadata) {
            input += "missing\\0";
        } else {
            input += "metadata\\0";
            append_u64(input, snapshot.metadata->size);
            if (snapshot.metadata->modified) {
                append_u64(input, snapshot.metadata->modified->first);
                append_u32(input, snapshot.metadata->modified->second);
            }
        }
        // Each name is appended even when its value is absent, and the value only when present. An
        // absent attribute adds just its name; an empty one adds the name plus eight zero length
        // bytes, so the two hash differently.
        const std::pair<std::string_view, const std::optional<std::string>*> named[] = {
            {kRecordIndexV2Attribute, &snapshot.v2}, {kRecordIndexAttribute, &snapshot.legacy}};
        for (const auto& [name, value] : named) {
            append_sized(input, name);
            if (*value) {
                append_sized(input, **value);
            }
        }
    }
    const auto digest = morv_base::sha256(input);
    return morv_base::to_hex(digest);
}

RecordIndexScanner::RecordIndexScanner(std::vector<std::filesystem::path> roots)
    : roots_(std::move(roots)), pending_(roots_.begin(), roots_.end()) {}

bool RecordIndexScanner::is_finished() const {
    // Without roots no generation check ever sets the status, and there is nothing to watch:
    // waiting for it would keep the window loop spinning for good.
    return (status_.has_value() || roots_.empty()) && discovered_ && position_ >= indexed_.size();
}

// A valid version-3 manifest decides first. Otherwise the raw version-2 value decides, and the
// legacy record counts only when no version-2 attribute exists.
bool RecordIndexScanner::is_indexed(const std::filesystem::path& root) const {
    if (load_record_index_v3(root)) {
        return true;
    }
    // The raw version-2 value decides: present but unusable means the root is not indexed,
    // even when a legacy record is there too.
    const auto v2 = read_attribute(root, kRecordIndexV2Attribute, kAnyValue);
    if (!v2) {
        return load_record_index(root).has_value();
    }
    // Values larger than the paged bound are refused before parsing.
    if (v2->size() > kRecordIndexPagedBound) {
        return false;
    }
    const auto manifest = parse_record_index_manifest_v2(*v2);
    return manifest && is_valid_manifest(*manifest);
}

void RecordIndexScanner::discover() {
    // Drains every pending root in a single call, reading attributes for each. Roots that are not
    // indexed are dropped, and indexed roots keep the given order, not the sorted one.
    while (!pending_.empty()) {
        std::filesystem::path root = std::move(pending_.front());
        pending_.pop_front();
        if (is_indexed(root)) {
            indexed_.push_back(std::move(root));
        }
    }
    discovered_ = true;
}

void RecordIndexScanner::next_root() {
    ++position_;
    v2_.reset();
    v3_.reset();
}

void RecordIndexScanner::restart() {
    // Goes back to the first indexed root but keeps indexed_ and discovered_.
    // check_root_generations instead clears everything.
    position_ = 0;
    v2_.reset();
    v3_.reset();
}

ScanStepResult RecordIndexScanner::scan_step() {
    ScanStepResult result;
    // The first call that has roots sets status_, so scan_step runs this check only once. Later
    // checks come only from direct calls of check_root_generations; with no roots, status_ stays
    // empty and the check runs on every step.
    if (!status_) {
        check_root_generations();
    }
    // exchange reports a reset made by a direct check exactly once and clears it for the next
    // step.
    result.changed = std::exchange(reset_, false);
    if (!discovered_) {
        discover();
    }
    for (;;) {
        if (position_ >= indexed_.size()) {
            result.done = true;
            return result;
        }
        const std::filesystem::path root = indexed_[position_];
        Step step;
        // The manifests are loaded again on every step, so a revision that changed since the last
        // page is noticed. A root can also switch generation between steps.
        if (auto v3 = load_record_index_v3(root)) {
            step = step_v3(root, *v3);
        } else if (auto v2 = load_record_index_v2(root)) {
            step = step_v2(root, *v2);
        } else {
            step = step_legacy(root);
        }
        switch (step.outcome) {
        // A restart goes back to the first indexed root and reports changed, so the caller drops
        // every entry returned so far. Restart and NextRoot loop within the same call; only
        // Entries and EndIncomplete return.
        case Outcome::Restart:
            restart();
            result.changed = true;
            continue;
        case Outcome::NextRoot:
            continue;
        case Outcome::EndIncomplete:
            result.incomplete = true;
            return result;
        case Outcome::Entries:
            result.entries = std::move(step.entries);
            result.incomplete = step.incomplete;
            // done is also set when this page finished the last indexed root.
            result.done = position_ >= indexed_.size();
            return result;
        }
    }
}

RecordIndexScanner::Step RecordIndexScanner::step_v3(const std::filesystem::path& root,
                                                     const RecordIndexManifestV3& manifest) {
    // A new revision in the middle of a chain restarts the whole walk, not just this root.
    if (v3_ && v3_->revision != manifest.revision) {
        return {Outcome::Restart, {}, false};
    }
    const std::string cursor = v3_ ? v3_->cursor : manifest.initial_cursor;
    auto end_root = [this] {
        next_root();
        return Step{Outcome::EndIncomplete, {}, true};
    };
    // The first cursor is never in visited because no progress exists yet, but it is inserted
    // below. A chain A to B to A ends at the third step.
    if (v3_ && v3_->visited.contains(cursor)) {
        return end_root(); // the chain came back to a page it already gave
    }
    const auto value = read_attribute(
        root, record_index_page_name(kRecordIndexV3Attribute, manifest.revision, cursor).c_str(),
        kRecordIndexPagedBound);
    if (!value) {
        return end_root();
    }
    auto page = parse_record_index_page_v3(*value);
    // A failed page ends the root as incomplete. Entries from the earlier pages of this root were
    // already handed out and stay valid.
    if (!page || page->schema_version != 3 || page->revision != manifest.revision ||
        page->records.size() > manifest.page_entries ||
        (page->next_cursor && !morv_base::parse_uuid(*page->next_cursor)) ||
        !ids_strictly_increasing(page->records)) {
        return end_root();
    }
    // The first id on this page must exceed the last id of the page before. An empty page sets
    // last_id to none, so the page after it is not compared.
    if (v3_ && v3_->last_id && !page->records.empty() &&
        !(*v3_->last_id < page->records.front().record_id)) {
        return end_root();
    }
    Step step{Outcome::Entries, index_entries_under_root(root, page->records), false};
    if (!page->next_cursor) {
        next_root();
        return step;
    }
    // The first page builds fresh progress under the manifest's revision; later pages move the
    // existing progress forward.
    ProgressV3 progress = v3_ ? std::move(*v3_) : ProgressV3{manifest.revision, {}, {}, {}};
    progress.visited.insert(cursor);
    progress.cursor = std::move(*page->next_cursor);
    progress.last_id = page->records.empty()
                           ? std::nullopt
                           : std::optional<morv_base::Uuid>(page->records.back().record_id);
    v3_ = std::move(progress);
    return step;
}

RecordIndexScanner::Step RecordIndexScanner::step_v2(const std::filesystem::path& root,
                                                     const RecordIndexManifestV2& manifest) {
    if (v2_ && v2_->revision != manifest.revision) {
        return {Outcome::Restart, {}, false};
    }
    const uint64_t offset = v2_ ? v2_->next_offset : 0;
    const std::optional<morv_base::Uuid> last = v2_ ? v2_->last_id : std::nullopt;
    // A manifest with zero records skips the root without reading a page, and does not count as
    // incomplete.
    if (manifest.records == 0) {
        next_root();
        return {Outcome::NextRoot, {}, false};
    }
    auto end_root = [this] {
        next_root();
        return Step{Outcome::EndIncomplete, {}, true};
    };
    const auto value = read_attribute(
        root,
        record_index_page_name(kRecordIndexV2Attribute, manifest.revision, std::to_string(offset))
            .c_str(),
        kRecordIndexPagedBound);
    if (!value) {
        return end_root();
    }
    auto page = parse_record_index_page_v2(*value);
    if (!page || page->schema_version != 2 || page->revision != manifest.revision ||
        page->offset != offset || page->records.size() > manifest.page_entries ||
        !ids_strictly_increasing(page->records)) {
        return end_root();
    }
    if (last && !page->records.empty() && !(*last < page->records.front().record_id)) {
        return end_root();
    }
    // The page's successor must agree with the manifest, so offsets only ever grow.
    if (!page->next_offset) {
        // On the last page, offset must still lie below the record count.
        if (!(page->offset < manifest.records)) {
            return end_root();
        }
    } else {
        const uint64_t next = *page->next_offset;
        // Example: with records 70 and 32 entries a page, the chain runs 0, 32, 64. A next_offset
        // of 70 fails the modulo test, and one beyond 70 fails the bound. page_entries was
        // validated as 32, so the modulo never divides by zero.
        if (!(next > page->offset) || next > manifest.records ||
            next % manifest.page_entries != 0) {
            return end_root();
        }
    }
    Step step{Outcome::Entries, index_entries_under_root(root, page->records), false};
    if (!page->next_offset) {
        next_root();
    } else {
        v2_ = ProgressV2{manifest.revision, *page->next_offset,
                         page->records.empty()
                             ? std::nullopt
                             : std::optional<morv_base::Uuid>(page->records.back().record_id)};
    }
    return step;
}

RecordIndexScanner::Step RecordIndexScanner::step_legacy(const std::filesystem::path& root) {
    // Any version-2 attribute, even an unusable one, suppresses the legacy record, matching
    // is_indexed. The root then ends incomplete.
    const bool v2_present = read_attribute(root, kRecordIndexV2Attribute, kAnyValue).has_value();
    auto legacy = v2_present ? std::nullopt : load_record_index(root);
    // The root is left before the result is known, so every outcome of this step moves the walk
    // on.
    next_root();
    if (!legacy) {
        return {Outcome::EndIncomplete, {}, true};
    }
    // A truncated legacy index still gives its entries but is reported incomplete.
    return {Outcome::Entries, index_entries_under_root(root, legacy->records), legacy->truncated};
}

bool RecordIndexScanner::check_root_generations() {
    const std::vector<std::filesystem::path> sorted = sorted_unique(roots_);
    if (sorted.empty()) {
        return false;
    }
    bool changed = false;
    // At most kRootsPerCheck roots are checked a call. The cursor wraps by modulo, so with 10
    // roots the first call checks 0 to 7 and the second checks 8, 9 and then 0 to 5.
    const size_t turns = std::min(kRootsPerCheck, sorted.size());
    for (size_t turn = 0; turn < turns; ++turn) {
        const std::filesystem::path& root = sorted[generation_cursor_ % sorted.size()];
        ++generation_cursor_;
        std::string generation = root_generation(root, RootIndexSnapshot::read(root));
        // The first sighting of a root only records its generation and never counts as a change.
        auto [it, first] = generations_.try_emplace(root, generation);
        if (!first && it->second != generation) {
            changed = true;
            it->second = std::move(generation);
        }
    }
    // The status is set even when nothing changed, which is what lets is_finished become true.
    status_ = "watching";
    if (!changed) {
        return false;
    }
    // A change resets everything: discovery runs again over all roots, rotation starts at the
    // first root, and the next scan_step reports changed.
    indexed_.clear();
    position_ = 0;
    v2_.reset();
    v3_.reset();
    discovered_ = false;
    pending_.assign(roots_.begin(), roots_.end());
    generation_cursor_ = 0;
    reset_ = true;
    return true;
}

} // namespace file_explorer::search

#pragma once
// The incremental walk over the record indexes of the workspace roots. The UI thread advances
// it one step at a time (at most one manifest pair and one page, or one legacy index, a step),
// so a large index never blocks a frame; a rotating generation check over at most 8 roots per
// call notices when a root's index changed and starts the walk over.
#include "search/record_index.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace file_explorer::search {

struct ScanStepResult {
    std::vector<IndexEntry> entries;
    bool changed = false;    // discard what earlier steps returned; start over with these
    bool done = false;       // no indexed root is left to read
    bool incomplete = false; // the index just read was cut short or not read in full
};

// What the generation of a root is computed from.
struct RootIndexSnapshot {
    std::optional<std::string> v3; // the raw version-3 manifest value
    struct Metadata {
        uint64_t size = 0;
        std::optional<std::pair<uint64_t, uint32_t>> modified; // since the epoch
    };
    std::optional<Metadata> metadata; // the root's own, following links; none when unreadable
    std::optional<std::string> v2;
    std::optional<std::string> legacy;

    static RootIndexSnapshot read(const std::filesystem::path& root);
};

// SHA-256 of the generation input of a root, as 64 lower-case hexadecimal digits.
std::string root_generation(const std::filesystem::path& root, const RootIndexSnapshot& snapshot);

class RecordIndexScanner {
public:
    static constexpr size_t kRootsPerCheck = 8;

    explicit RecordIndexScanner(std::vector<std::filesystem::path> roots);

    ScanStepResult scan_step();
    // True when a root's generation changed; the scan has then been reset.
    bool check_root_generations();

    // Discovery ran, every indexed root has been read, and a generation check has run (or
    // there is no root to check).
    bool is_finished() const;
    const std::optional<std::string>& status() const { return status_; }
    const std::vector<std::filesystem::path>& indexed_roots() const { return indexed_; }
    const std::map<std::filesystem::path, std::string>& generations() const { return generations_; }

private:
    struct ProgressV2 {
        std::string revision;
        uint64_t next_offset = 0;
        std::optional<morv_base::Uuid> last_id;
    };
    struct ProgressV3 {
        std::string revision;
        std::string cursor;
        std::optional<morv_base::Uuid> last_id;
        // Cursors already read under this revision: a chain that comes back to one of them
        // loops, and the root ends incomplete instead of being read forever.
        std::set<std::string> visited;
    };
    enum class Outcome { Entries, EndIncomplete, NextRoot, Restart };
    struct Step {
        Outcome outcome = Outcome::NextRoot;
        std::vector<IndexEntry> entries;
        bool incomplete = false;
    };

    void discover();
    bool is_indexed(const std::filesystem::path& root) const;
    Step step_v3(const std::filesystem::path& root, const RecordIndexManifestV3& manifest);
    Step step_v2(const std::filesystem::path& root, const RecordIndexManifestV2& manifest);
    Step step_legacy(const std::filesystem::path& root);
    // Moves to the next root and drops both progress records.
    void next_root();
    void restart();

    std::vector<std::filesystem::path> roots_;
    std::deque<std::filesystem::path> pending_;
    std::vector<std::filesystem::path> indexed_;
    size_t position_ = 0;
    std::optional<ProgressV2> v2_;
    std::optional<ProgressV3> v3_;
    std::optional<std::string> status_;
    std::map<std::filesystem::path, std::string> generations_;
    uint64_t generation_cursor_ = 0;
    bool discovered_ = false;
    bool reset_ = false;
};

} // namespace file_explorer::search

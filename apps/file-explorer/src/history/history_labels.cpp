// Labels and short ids of versions and conflicts.
#include "history/history_labels.hpp"

#include <morv_base/hex.hpp>

#include <array>
#include <span>

namespace file_explorer::history {
using folder::Bytes32;
using folder::HistoryVersion;
using folder::Uuid;

// The word list and its message ids are fixed, so a provenance maps to exactly one id; the pointer
// returned is to a string literal and outlives the call.
const char* history_action_message_id(const HistoryVersion& version) {
    struct Word {
        std::string_view provenance;
        const char* id;
    };
    static constexpr std::array<Word, 6> kWords{{
        {"Create", "files-history-action-created"},
        {"Edit", "files-history-action-edited"},
        {"Rename", "files-history-action-renamed"},
        {"Move", "files-history-action-moved"},
        {"Delete", "files-history-action-deleted"},
        {"ConflictResolution", "files-history-action-conflict-resolved"},
    }};
    // A string provenance is matched whole and case-sensitively against the six words in turn;
    // "edit" or "Edit " matches none and falls through to the changed label.
    if (const std::string* text = version.provenance.as_string()) {
        for (const Word& word : kWords) {
            if (*text == word.provenance) {
                return word.id;
            }
        }
    } else if (version.provenance.as_object() != nullptr &&
               version.provenance.find("Restore") != nullptr) {
        // Only the presence of the "Restore" key counts here; its value is not read.
        return "files-history-action-restored";
    }
    // Reached for an unknown string, an object without "Restore", or a provenance that is neither
    // a string nor an object.
    return "files-history-action-changed";
}

const char* conflict_strategy_message_id(collab_types::ConflictStrategy strategy) {
    switch (strategy) {
    case collab_types::ConflictStrategy::KeepCurrent:
        return "files-strategy-keep-current";
    case collab_types::ConflictStrategy::UseOther:
        return "files-strategy-use-other";
    case collab_types::ConflictStrategy::KeepBoth:
        return "files-strategy-keep-both";
    case collab_types::ConflictStrategy::Merge:
        return "files-strategy-merge";
    }
    // Reached only by a value outside the four named strategies, which then reads as keep-current.
    return "files-strategy-keep-current";
}

std::string uuid_simple_text(const Uuid& id) {
    return morv_base::uuid_hex(id).substr(0, 8);
}

std::string digest_hex(const Bytes32& key) {
    return morv_base::to_hex(std::span<const uint8_t>(key.data(), 6));
}

std::string version_short_id(std::string_view id_text) {
    const std::optional<Uuid> id = morv_base::parse_uuid(id_text);
    // A failed parse gives "00000000", the same width as a real short id.
    return id ? uuid_simple_text(*id) : std::string(8, '0');
}

std::string hash_prefix_hex(const Bytes32& hash) {
    return morv_base::to_hex(std::span<const uint8_t>(hash.data(), 8));
}

} // namespace file_explorer::history

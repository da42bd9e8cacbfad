#pragma once
// The words and short ids with which versions and conflicts are shown: the label of a history
// action and of a conflict strategy, and the short forms of ids, keys and hashes used in lines
// and message arguments.
#include "folder/records.hpp"

#include <collab_types/collab_types.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::history {

// The message id of what a version did, from its provenance: the exact strings "Create",
// "Edit", "Rename", "Move", "Delete" and "ConflictResolution", an object with the key
// "Restore", and "files-history-action-changed" for anything else.
const char* history_action_message_id(const folder::HistoryVersion& version);
// The message id of a conflict strategy's label.
const char* conflict_strategy_message_id(collab_types::ConflictStrategy strategy);

// The first 8 of a UUID's 32 lower-case hexadecimal digits.
std::string uuid_simple_text(const folder::Uuid& id);
// The first 6 bytes of a key or digest as 12 lower-case hexadecimal digits.
std::string digest_hex(const folder::Bytes32& key);
// A version id as stored, shortened to 8 hexadecimal digits; an id that is not a UUID gives
// eight zeros.
std::string version_short_id(std::string_view id_text);
// The first 8 bytes of a hash as 16 lower-case hexadecimal digits.
std::string hash_prefix_hex(const folder::Bytes32& hash);

} // namespace file_explorer::history

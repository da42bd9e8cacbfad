#pragma once
// The payloads of the published actions: the vocabularies of the folder and entry command
// words with the operation type each accepts, the strict decoders of every payload shape, and
// the JSON values that resource builders put into specs. Payloads arrive from other processes,
// so every decoder goes through the strict JSON reader and refuses any other shape with the
// reader's error text.
#include "actions/addresses.hpp"
#include "commands/command.hpp"

#include <morv_actions/actions.hpp>

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::actions {

using morv_actions::OperationType;

enum class FolderWord : uint8_t {
    Up,
    Back,
    Forward,
    List,
    Grid,
    SortName,
    SortSize,
    SortType,
    SortModified,
    SortAscending,
    SortDescending,
    ZoomIn,
    ZoomOut,
    Hidden,
    Shortcuts,
    AddFavourite,
    RemoveFavourite,
    EmptyTrash,
    Terminal,
    UndoTrash,
};

template <class W> struct WordInfo {
    std::string_view word;
    OperationType type;
    W kind;
};

// One folder command word: what it is called on the wire, the one operation type it is
// accepted and published with, and the action the folder resource always publishes for it
// (none for the words it publishes only in some states: favourites, undo, the trash).
struct FolderWordRow {
    std::string_view word;
    OperationType type;
    FolderWord kind;
    std::string_view action = {};
    std::string_view title = {};
};

// The folder command words, in the order the folder resource publishes them.
std::span<const FolderWordRow> folder_words();

// Where an entry command word acts, seen from the trash.
enum class TrashPlace : uint8_t {
    Anywhere,
    InTrash,      // only on entries in the trash; elsewhere the word is not this window's
    OutsideTrash, // refused in the trash, whose entries leave only by the confirmed purge
};

// One entry command word: what it is called on the wire, the one operation type it is
// accepted and published with, the command it runs once the entry it names is the only
// selected one, and where it acts.
struct EntryWordRow {
    std::string_view word;
    OperationType type;
    commands::AppCommand (*command)(const std::filesystem::path& entry);
    TrashPlace place = TrashPlace::Anywhere;
};

// The word's entry in its vocabulary, or none for a word outside it.
std::optional<WordInfo<FolderWord>> folder_word(std::string_view word);
std::optional<EntryWordRow> entry_word(std::string_view word);

// ---- Decoding -------------------------------------------------------------------------------

// One JSON string.
std::expected<std::string, std::string> decode_text(std::string_view payload);
// A JSON array of strings, of any length.
std::expected<std::vector<std::string>, std::string> decode_text_list(std::string_view payload);
// A 16-byte id: an array of exactly 16 numbers from 0 to 255.
std::expected<Id16, std::string> decode_id(std::string_view payload);

struct NearbySendTarget {
    std::string entry_address;
    Id16 device_id{};
    bool operator==(const NearbySendTarget&) const = default;
};
// [entry address, device id].
std::expected<NearbySendTarget, std::string> decode_nearby_send_target(std::string_view payload);

struct NearbyDecision {
    Id16 transfer_id{};
    std::optional<Id16> destination_id; // none: decline
    bool remember = false;
    bool operator==(const NearbyDecision&) const = default;
};
// [transfer id, destination id or null, remember flag].
std::expected<NearbyDecision, std::string> decode_nearby_decision(std::string_view payload);

// ---- Encoding (for specs) -------------------------------------------------------------------

nlohmann::json id_json(const Id16& id);
nlohmann::json nearby_send_target_json(std::string_view entry_address, const Id16& device_id);
nlohmann::json nearby_decision_json(const Id16& transfer_id, const std::optional<Id16>& destination,
                                    bool remember);

} // namespace file_explorer::actions

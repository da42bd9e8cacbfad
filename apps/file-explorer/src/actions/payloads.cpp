// Command vocabularies and the strict payload decoders.
#include "actions/payloads.hpp"

#include <morv_base/strict_json.hpp>

namespace file_explorer::actions {
using commands::AppCommand;

namespace {

namespace json = morv_base::json;
constexpr auto kEffect = OperationType::Effect;
constexpr auto kView = OperationType::ViewOrNavigation;

// Columns are word, operation type, kind, published action name and title. The last four rows have
// no action name or title, so build_folder_resource publishes them separately. Lookups return the
// first match, so each word must be unique.
constexpr FolderWordRow kFolderWords[] = {
    {"up", kView, FolderWord::Up, "up", "Parent folder"},
    {"back", kView, FolderWord::Back, "back", "Back"},
    {"forward", kView, FolderWord::Forward, "forward", "Forward"},
    {"terminal", kEffect, FolderWord::Terminal, "open-terminal", "Open terminal here"},
    {"hidden", kView, FolderWord::Hidden, "toggle-hidden", "Toggle hidden files"},
    {"list", kView, FolderWord::List, "list", "Use list view"},
    {"grid", kView, FolderWord::Grid, "grid", "Use grid view"},
    {"sort-name", kView, FolderWord::SortName, "sort-name", "Sort by name"},
    {"sort-size", kView, FolderWord::SortSize, "sort-size", "Sort by size"},
    {"sort-type", kView, FolderWord::SortType, "sort-type", "Sort by type"},
    {"sort-modified", kView, FolderWord::SortModified, "sort-modified", "Sort by modified date"},
    {"sort-ascending", kView, FolderWord::SortAscending, "sort-ascending", "Sort ascending"},
    {"sort-descending", kView, FolderWord::SortDescending, "sort-descending", "Sort descending"},
    {"zoom-in", kView, FolderWord::ZoomIn, "zoom-in", "Increase item size"},
    {"zoom-out", kView, FolderWord::ZoomOut, "zoom-out", "Decrease item size"},
    {"shortcuts", kView, FolderWord::Shortcuts, "keyboard-shortcuts", "Keyboard shortcuts"},
    {"add-favorite", kEffect, FolderWord::AddFavourite},
    {"remove-favorite", kEffect, FolderWord::RemoveFavourite},
    {"empty-trash", kEffect, FolderWord::EmptyTrash},
    {"undo-trash", kEffect, FolderWord::UndoTrash},
};

// The command of an entry word that acts on the selection.
template <class Kind> AppCommand on_selection(const std::filesystem::path&) {
    // Ignores the path and returns a default-constructed command that acts on the current
    // selection.
    return Kind{};
}

AppCommand purge(const std::filesystem::path& entry) {
    // Among the entry words, only purge builds its command from the entry path itself.
    return cmd::DeletePermanently{{entry}};
}

AppCommand restore(const std::filesystem::path&) {
    // Restore ignores the path and is recorded as asked by the program.
    return cmd::RestoreFromTrash{commands::AskedBy::Program};
}

// The fourth column limits where a word applies: "trash" only outside the trash, and "restore" and
// "purge" only inside it. The other rows leave it unset.
constexpr EntryWordRow kEntryWords[] = {
    {"properties", kView, on_selection<cmd::ShowProperties>},
    {"sharing", kView, on_selection<cmd::ShowSharing>},
    {"history", kView, on_selection<cmd::ShowHistory>},
    {"availability", kView, on_selection<cmd::ShowAvailability>},
    {"send-nearby", kView, on_selection<cmd::ShowNearbyDevices>},
    {"copy", kEffect, on_selection<cmd::Copy>},
    {"cut", kEffect, on_selection<cmd::Cut>},
    {"trash", kEffect, on_selection<cmd::TrashSelection>, TrashPlace::OutsideTrash},
    {"restore", kEffect, restore, TrashPlace::InTrash},
    {"purge", kEffect, purge, TrashPlace::InTrash},
    {"keep-offline", kEffect, on_selection<cmd::KeepOffline>},
    {"automatic-storage", kEffect, on_selection<cmd::UseAutomaticStorage>},
    {"free-local-space", kEffect, on_selection<cmd::FreeLocalSpace>},
    {"retry-transfer", kEffect, on_selection<cmd::RetryTransfers>},
    {"extract", kEffect, on_selection<cmd::ExtractSelected>},
    {"compress", kEffect, on_selection<cmd::Compress>},
};

// Flattens the parser's error object into its message, so every decoder below returns a plain
// string error.
std::expected<json::Value, std::string> parse(std::string_view payload) {
    auto doc = json::parse(payload);
    if (!doc) {
        return std::unexpected(doc.error().message);
    }
    return std::move(*doc);
}

// The elements of an array of exactly `count` elements.
std::expected<const json::Array*, std::string> tuple(const json::Value& v, size_t count) {
    const json::Array* items = v.as_array();
    // A non-array gives nullptr, and the element count must match exactly. For example, asking for
    // 2 elements with [a,b,c] fails with "expected an array of 2 elements".
    if (items == nullptr || items->size() != count) {
        return std::unexpected("expected an array of " + std::to_string(count) + " elements");
    }
    return items;
}

} // namespace

std::span<const FolderWordRow> folder_words() {
    // A span over the static table, so it remains valid for the life of the program.
    return kFolderWords;
}

std::optional<WordInfo<FolderWord>> folder_word(std::string_view word) {
    for (const FolderWordRow& row : kFolderWords) {
        if (row.word == word) {
            // Returns only the word, type and kind, not the published action name or title.
            return WordInfo<FolderWord>{row.word, row.type, row.kind};
        }
    }
    return std::nullopt;
}

std::optional<EntryWordRow> entry_word(std::string_view word) {
    for (const EntryWordRow& row : kEntryWords) {
        if (row.word == word) {
            // Returns a copy of the whole row, including its command builder and trash place.
            return row;
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> decode_text(std::string_view payload) {
    auto doc = parse(payload);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    // The payload must be a JSON string; for example, "\"Docs\"" decodes to Docs.
    auto text = json::read_text(*doc);
    if (!text) {
        return std::unexpected(text.error().message);
    }
    return std::move(*text);
}

std::expected<std::vector<std::string>, std::string> decode_text_list(std::string_view payload) {
    auto doc = parse(payload);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    // list_of applies read_text to each element, so a single non-text element fails the whole
    // list.
    auto list = json::list_of(json::read_text)(*doc);
    if (!list) {
        return std::unexpected(list.error().message);
    }
    return std::move(*list);
}

std::expected<Id16, std::string> decode_id(std::string_view payload) {
    auto doc = parse(payload);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    // read_bytes<16> accepts only a 16-byte value.
    auto id = json::read_bytes<16>(*doc);
    if (!id) {
        return std::unexpected(id.error().message);
    }
    return *id;
}

std::expected<NearbySendTarget, std::string> decode_nearby_send_target(std::string_view payload) {
    auto doc = parse(payload);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    // Expects [entry address, device id], the shape written by nearby_send_target_json.
    auto items = tuple(*doc, 2);
    if (!items) {
        return std::unexpected(items.error());
    }
    auto address = json::read_text((**items)[0]);
    if (!address) {
        return std::unexpected(address.error().message);
    }
    auto device = json::read_bytes<16>((**items)[1]);
    if (!device) {
        return std::unexpected(device.error().message);
    }
    return NearbySendTarget{std::move(*address), *device};
}

std::expected<NearbyDecision, std::string> decode_nearby_decision(std::string_view payload) {
    auto doc = parse(payload);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    // Expects [transfer id, destination id or null, remember], the shape written by
    // nearby_decision_json. The elements are checked in order, and the first error is returned.
    auto items = tuple(*doc, 3);
    if (!items) {
        return std::unexpected(items.error());
    }
    NearbyDecision out;
    auto transfer = json::read_bytes<16>((**items)[0]);
    if (!transfer) {
        return std::unexpected(transfer.error().message);
    }
    out.transfer_id = *transfer;
    // A null destination leaves destination_id at its default; this is how decline arrives.
    if (!(**items)[1].is_null()) {
        auto destination = json::read_bytes<16>((**items)[1]);
        if (!destination) {
            return std::unexpected(destination.error().message);
        }
        out.destination_id = *destination;
    }
    auto remember = json::read_bool((**items)[2]);
    if (!remember) {
        return std::unexpected(remember.error().message);
    }
    out.remember = *remember;
    return out;
}

nlohmann::json id_json(const Id16& id) {
    // Writes the bytes as an array of numbers, not a string; for example, bytes 0x01 and 0xff
    // become [1,255].
    nlohmann::json out = nlohmann::json::array();
    for (uint8_t b : id) {
        out.push_back(b);
    }
    return out;
}

nlohmann::json nearby_send_target_json(std::string_view entry_address, const Id16& device_id) {
    return nlohmann::json::array({std::string(entry_address), id_json(device_id)});
}

nlohmann::json nearby_decision_json(const Id16& transfer_id, const std::optional<Id16>& destination,
                                    bool remember) {
    // An empty destination is written as JSON null, which decode_nearby_decision skips.
    return nlohmann::json::array({id_json(transfer_id),
                                  destination ? id_json(*destination) : nlohmann::json(nullptr),
                                  remember});
}

} // namespace file_explorer::actions

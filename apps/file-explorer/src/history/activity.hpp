#pragma once
// The request to show a version's activity on the desktop: which entry and version, who made
// the version and when, and the entry's action context. The root keeps the latest request until
// the desktop side takes it.
#include "folder/records.hpp"
#include "identities/identities.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace file_explorer::history {

// The desktop-entry identity of the application and its name, as actions name it.
inline constexpr const char* kApplicationEntryId = "io.morv.Files";
inline constexpr const char* kApplicationName = "Files";

// The action context of an entry: three texts given by the caller, the kind, the application
// and one named facet.
struct EntryActionContext {
    std::string title; // the version's action text
    std::string path;  // the entry's path as text
    std::string kind = "files.entry";
    std::string name; // the entry's name
    std::string application_id = kApplicationEntryId;
    std::string application_name = kApplicationName;
    std::pair<std::string, std::string> facet; // ("version", the version's id)
    bool operator==(const EntryActionContext&) const = default;
};

struct ActivityActor {
    std::string label;     // the person's label
    std::string short_key; // the person key's first 6 bytes in hexadecimal
    uint16_t hue = 0;      // 0 to 359, from the short key, so one person keeps one colour
    bool operator==(const ActivityActor&) const = default;
};

struct ActivityRequest {
    EntryActionContext context;
    std::string label; // the action text, " · ", the entry's name
    ActivityActor actor;
    // None when the version's time cannot be represented.
    std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> time;
    std::filesystem::path path;
    folder::Uuid version_id{};
    bool operator==(const ActivityRequest&) const = default;
};

// The request for `version` of the entry at `path`.
ActivityRequest activity_request(const folder::HistoryVersion& version,
                                 const std::filesystem::path& path, const folder::Uuid& version_id,
                                 const identities::IdentityDirectory& people);

} // namespace file_explorer::history

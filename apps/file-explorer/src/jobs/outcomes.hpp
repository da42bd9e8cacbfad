#pragma once
// What each kind of background job hands back to the UI thread. The jobs themselves live
// with the sharing, history and remote modules; these are the values they agree on with the
// pollers.
#include <collab_types/collab_types.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_explorer::jobs {

// ---- Sharing -------------------------------------------------------------------------------

struct ShareJobOutcome {
    struct Failure {
        std::string text; // already localised
        bool operator==(const Failure&) const = default;
    };
    struct Link {
        std::string url;
        bool operator==(const Link&) const = default;
    };
    struct Granted {
        std::array<uint8_t, 32> person{};
        bool delivered = false;
        bool operator==(const Granted&) const = default;
    };
    struct Revoked {
        bool revoked = false; // false: the share had already become inactive
        bool operator==(const Revoked&) const = default;
    };
    std::variant<Failure, Link, Granted, Revoked> value;

    static ShareJobOutcome failure(std::string text) { return {Failure{std::move(text)}}; }
    bool is_failure() const { return std::holds_alternative<Failure>(value); }
    bool operator==(const ShareJobOutcome&) const = default;
};

// ---- Version history -----------------------------------------------------------------------

// A restore or conflict resolution: success, or failure with a localised text.
struct HistoryChangeOutcome {
    std::optional<std::string> failure;

    static HistoryChangeOutcome success() { return {}; }
    static HistoryChangeOutcome failed(std::string text) { return {std::move(text)}; }
    bool succeeded() const { return !failure.has_value(); }
    bool operator==(const HistoryChangeOutcome&) const = default;
};

// The preview of one version: its id as hyphenated UUID text, and the text, or none when the
// preview attribute is missing or unreadable.
struct PreviewOutcome {
    std::string version_id;
    std::optional<std::string> text;
    bool operator==(const PreviewOutcome&) const = default;
};

// The merge review in flight: the conflict id, then the second id the command supplies.
struct MergeReviewKey {
    std::array<uint8_t, 16> conflict_id{};
    std::array<uint8_t, 16> version_id{};
    bool operator==(const MergeReviewKey&) const = default;
};

struct MergeReviewOutcome {
    MergeReviewKey key;
    // The preflight record, or the failure text ("files-merge-review-unavailable").
    std::variant<collab_types::MergePreflightProjectionV1, std::string> result;
    bool operator==(const MergeReviewOutcome&) const = default;
};

// ---- Remote file operation -----------------------------------------------------------------

struct DavError {
    enum class Code : uint8_t {
        Unavailable = 0,
        SignIn = 1,
        Offline = 2,
        NeedsAttention = 3,
        Redirected = 4,
        InvalidResponse = 5,
        TooLarge = 6,
        Changed = 7,
        Failed = 8,
    };
    Code code = Code::Failed;

    // The fixed English sentence of the code.
    std::string_view message() const;
    bool operator==(const DavError&) const = default;
};

struct RemoteEntry {
    std::string href;
    std::string name;
    bool is_collection = false;
    std::optional<uint64_t> size;
    std::optional<std::string> content_type;
    std::optional<std::string> etag;
    bool operator==(const RemoteEntry&) const = default;
};

struct RemoteDavOutcome {
    struct Listing {
        std::vector<RemoteEntry> entries;
        bool operator==(const Listing&) const = default;
    };
    struct Downloaded {
        std::filesystem::path path;
        bool operator==(const Downloaded&) const = default;
    };
    struct Message {
        std::string text; // a fixed English confirmation
        bool operator==(const Message&) const = default;
    };
    std::variant<Listing, Downloaded, Message, DavError> value;

    bool is_failure() const { return std::holds_alternative<DavError>(value); }
    bool operator==(const RemoteDavOutcome&) const = default;
};

// What the remote worker stores: the account id with its outcome.
struct RemoteJobResult {
    std::string account_id;
    RemoteDavOutcome outcome;
    bool operator==(const RemoteJobResult&) const = default;
};

} // namespace file_explorer::jobs

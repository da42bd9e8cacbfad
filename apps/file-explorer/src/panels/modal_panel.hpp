#pragma once
// The root widget's single optional modal panel: properties, availability, sharing, history,
// merge review and the confirmations. Opening one replaces the one shown.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer {

// What the panel's action button confirms.
enum class ConfirmKind : uint8_t {
    DestructiveEviction = 0,
    PermanentDelete = 1,
    EmptyTrash = 2,
    MergeApply = 3,
    NearbyIncoming = 4,
    NearbyFailed = 5,
};

struct ModalPanel {
    std::string title;
    std::string summary;
    std::vector<std::string> lines;
    std::optional<ConfirmKind> confirm;
    // The paths a confirmation acts on (eviction, permanent delete).
    std::vector<std::string> confirm_paths;
};

// The message id of a confirmation's action button.
const char* confirm_message_id(ConfirmKind kind);

} // namespace file_explorer

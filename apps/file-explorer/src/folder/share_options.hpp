#pragma once
// The sharing choices a user makes in the sharing panel, carried by the share commands.
#include <array>
#include <cstdint>
#include <vector>

namespace file_explorer::folder {

using PersonKey = std::array<uint8_t, 32>;

enum class SharePermission : uint8_t { View = 0, Edit = 1 };
enum class ShareExpiryChoice : uint8_t { Day, Week, Month, Never };

struct ShareUses {
    enum class Kind : uint8_t { OneUse, Bounded, Unlimited } kind = Kind::OneUse;
    uint32_t count = 0; // only for Bounded
    bool operator==(const ShareUses&) const = default;
};

struct ShareOptions {
    bool link = true;
    std::vector<PersonKey> recipients;
    PersonKey person_key{};
    SharePermission permission = SharePermission::View;
    ShareExpiryChoice expiry = ShareExpiryChoice::Week;
    ShareUses uses;
    bool operator==(const ShareOptions&) const = default;
};

} // namespace file_explorer::folder

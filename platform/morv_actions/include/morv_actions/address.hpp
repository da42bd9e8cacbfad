#pragma once
// Action addresses: a resource address paired with the id of one action on that resource, and
// their text form. Resource addresses hold ':' and action ids may hold anything, so the text
// form escapes what would be ambiguous instead of splitting at the first or last colon:
// every byte outside printable ASCII, and '%' and '#', become %XX (upper-case hex), and one
// '#' separates the two parts. Every address survives encode then decode unchanged.
//
// Search entries carry an address in their action text: the bytes 0x01, "action", 0x1F and
// then the text form.
#include <optional>
#include <string>
#include <string_view>

namespace morv_actions {

struct ActionAddress {
    std::string resource;
    std::string action;

    // The text form.
    std::string encode() const;
    // Reads a text form back; none for a text that encode never produces (no separator or
    // more than one, a malformed or needless escape).
    static std::optional<ActionAddress> decode(std::string_view text);
    bool operator==(const ActionAddress&) const = default;
};

// The marker that begins an action text.
inline constexpr std::string_view kActionTextPrefix{"\x01"
                                                    "action\x1F"};

// The action text of an address: the marker followed by the text form.
std::string action_text(const ActionAddress& address);
// The address of an action text; none when the marker is missing or the rest does not decode.
std::optional<ActionAddress> action_address_from_text(std::string_view text);

} // namespace morv_actions

#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morv_base {

using Uuid = std::array<uint8_t, 16>;

// Parses the 36-character hyphenated form (8-4-4-4-12), hexadecimal digits of either case.
// Anything else, a different length included, is refused.
std::optional<Uuid> parse_uuid(std::string_view text);
// The hyphenated form in lower case.
std::string uuid_text(const Uuid& id);
// The 32 lower-case hexadecimal digits without hyphens.
std::string uuid_hex(const Uuid& id);
// A random version-4 UUID.
Uuid random_uuid();

} // namespace morv_base

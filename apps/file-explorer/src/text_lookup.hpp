#pragma once
// Timestamp text for the identity directory's device lines. The localisation module owns the
// locale-aware formatter; this is the plain form it falls back to ("%Y-%m-%d %H:%M" in local
// time, "files-time-unknown" for a negative or unrepresentable time), used until that
// formatter is available, and the one place to switch over when it is.
#include <cstdint>
#include <string>

namespace file_explorer::text_lookup {

std::string format_timestamp_ms(int64_t timestamp_ms);

} // namespace file_explorer::text_lookup

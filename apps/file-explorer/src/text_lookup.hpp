#pragma once
// The message lookups used by the identity directory and the background jobs, in one place.
// They forward to the localisation module; keeping the call sites behind these three
// functions lets that module change its argument container without touching them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace file_explorer::text_lookup {

using Arg = std::pair<std::string_view, std::string>;

// The text of a message without arguments.
std::string message(std::string_view id);
// The text of a message with named arguments.
std::string message_with_args(std::string_view id, std::initializer_list<Arg> args);
// A millisecond timestamp as a local date-and-time text.
std::string format_timestamp_ms(int64_t timestamp_ms);

} // namespace file_explorer::text_lookup

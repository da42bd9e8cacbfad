#include "text_lookup.hpp"

// Until the message catalogs are wired in, a lookup answers the message id itself (the last
// step of the lookup's own fallback), followed by its arguments so that callers can be
// checked for what they pass.
namespace file_explorer::text_lookup {

std::string message(std::string_view id) {
    return std::string(id);
}

std::string message_with_args(std::string_view id, std::initializer_list<Arg> args) {
    std::string out(id);
    for (const auto& [name, value] : args) {
        out += ' ';
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

std::string format_timestamp_ms(int64_t timestamp_ms) {
    return "@" + std::to_string(timestamp_ms);
}

} // namespace file_explorer::text_lookup

#include "identities.hpp"

namespace file_explorer {

// Placeholder until the strict record reader is merged: every document is refused.
std::expected<IdentityDirectory, std::string> IdentityDirectory::parse(std::string_view json,
                                                                       uint64_t now_ns) {
    (void)json;
    (void)now_ns;
    return std::unexpected(std::string("Identity directory is invalid: no JSON reader"));
}

} // namespace file_explorer

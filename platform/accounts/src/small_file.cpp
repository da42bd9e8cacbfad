/*
 * Adapts the shared small-file reader for this library: `FinalLink::Refuse` makes a link at the
 * final path an error, a missing file becomes an empty optional, and any other error is prefixed
 * with the path.
 */
#include "small_file.hpp"

#include <morv_base/small_file.hpp>

namespace accounts::detail {

std::expected<std::optional<std::string>, std::string>
read_small_file(const std::filesystem::path& path, size_t cap) {
    auto bytes = morv_base::read_small_file(path, cap, morv_base::FinalLink::Refuse);
    if (bytes) {
        return std::optional<std::string>(std::move(*bytes));
    }
    if (bytes.error().kind == morv_base::SmallFileError::Kind::Missing) {
        return std::optional<std::string>();
    }
    return std::unexpected(path.string() + ": " + bytes.error().text());
}

} // namespace accounts::detail

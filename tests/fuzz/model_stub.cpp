// The fuzz target links the record readers without the rest of the model; the share-control
// loader's root lookup is not exercised there.
#include "folder/listing.hpp"

namespace file_explorer {
using folder::Roots;
std::optional<std::filesystem::path> root_containing(const std::filesystem::path&, const Roots&) {
    return std::nullopt;
}
} // namespace file_explorer

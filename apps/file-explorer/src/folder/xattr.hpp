#pragma once
// Reading extended attributes of an item itself (never of a symbolic link's target).
//
// Linux caps one attribute value, and one name list, at 64 KiB, so a single lgetxattr into a
// 64 KiB buffer reads any value whole, with no size-then-read race. The buffer is per thread and
// reused, so a read costs one system call and one allocation of the value's own size.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::folder {

// The whole value of the named attribute of `path` when its length is at most `max_len`.
// A missing attribute or item, a file system without attributes, any error, and a value
// longer than `max_len` all read as absent; nothing is reported.
std::optional<std::string> read_attribute(const std::filesystem::path& path, const char* name,
                                          size_t max_len = 65536);

// The names of the attributes an item carries (one llistxattr), so that a listing asks only for
// those present. `unknown` is set when the list could not be read for a reason other than "no
// attributes here"; then every name counts as possibly present.
class AttributeNames {
public:
    static AttributeNames of(const std::filesystem::path& path);
    bool may_have(std::string_view name) const;
    bool empty() const { return !unknown_ && names_.empty(); }

private:
    std::string names_; // NUL-separated, as the system returns them
    bool unknown_ = false;
};

} // namespace file_explorer::folder

#include "folder/xattr.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <memory>

namespace file_explorer::folder {

namespace {

constexpr size_t kBufferSize = 65536; // XATTR_SIZE_MAX and XATTR_LIST_MAX on Linux

char* thread_buffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    return buffer.get();
}

} // namespace

std::optional<std::string> read_attribute(const std::filesystem::path& path, const char* name,
                                          size_t max_len) {
    char* buffer = thread_buffer();
    const ssize_t n = ::lgetxattr(path.c_str(), name, buffer, kBufferSize);
    if (n < 0 || static_cast<size_t>(n) > max_len) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(n));
}

AttributeNames AttributeNames::of(const std::filesystem::path& path) {
    AttributeNames result;
    char* buffer = thread_buffer();
    const ssize_t n = ::llistxattr(path.c_str(), buffer, kBufferSize);
    if (n >= 0) {
        result.names_.assign(buffer, static_cast<size_t>(n));
        return result;
    }
    // No attribute support or no item: nothing can be read, so nothing is present. Any other
    // failure (a list over 64 KiB, a transient error) falls back to asking for each name.
    result.unknown_ = !(errno == ENOTSUP || errno == ENOENT || errno == ENOTDIR);
    return result;
}

bool AttributeNames::may_have(std::string_view name) const {
    if (unknown_) {
        return true;
    }
    std::string_view rest(names_);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        const std::string_view item = rest.substr(0, end);
        if (item == name) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return false;
}

} // namespace file_explorer::folder

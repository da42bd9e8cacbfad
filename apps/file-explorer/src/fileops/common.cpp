// Names, probes, messages, logging and removal shared by the file operations.
#include "fileops/internal.hpp"

#include "i18n/i18n.hpp"

#include <morv_base/named_logger.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/remove_tree.hpp>
#include <morv_base/rename.hpp>
#include <morv_base/utf8.hpp>
#include <morv_base/uuid.hpp>

#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace file_explorer::fileops {

namespace {

// Guards g_formatter: readers copy the pointer under the lock and call the formatter outside it,
// so a formatter replaced mid-call stays alive until that call returns.
std::mutex g_formatter_mutex;
std::shared_ptr<const MessageFormatter> g_formatter;

} // namespace

void set_message_formatter(MessageFormatter formatter) {
    std::lock_guard lock(g_formatter_mutex);
    // An empty function stores null, which sends format_message back to the i18n catalogue.
    g_formatter =
        formatter ? std::make_shared<const MessageFormatter>(std::move(formatter)) : nullptr;
}

std::string format_message(std::string_view id, const MessageArgs& args) {
    std::shared_ptr<const MessageFormatter> formatter;
    {
        std::lock_guard lock(g_formatter_mutex);
        formatter = g_formatter;
    }
    if (formatter) {
        return (*formatter)(id, args);
    }
    // Without a formatter the arguments are copied pair by pair into the catalogue's own argument
    // type.
    i18n::MessageArgs catalog_args;
    catalog_args.reserve(args.size());
    for (const auto& [name, value] : args) {
        catalog_args.emplace_back(name, value);
    }
    return i18n::message_with_args(id, catalog_args);
}

namespace detail {

// Only errno-based categories go through strerror_r; others, such as fileops_category, use their
// own message().
std::string system_text(const std::error_code& code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        char buffer[256];
        // GNU strerror_r returns the text (possibly a static one).
        return ::strerror_r(code.value(), buffer, sizeof buffer);
    }
    return code.message();
}

std::string display(const Path& path) {
    return morv_base::lossy_utf8(path.native());
}

Error io_error(const std::error_code& code) {
    Error error;
    // Only a code equal to CopyErrc::TypeChanged (fileops category, that value) becomes
    // TypeChanged; every other code is plain Io.
    error.kind = code == CopyErrc::TypeChanged ? ErrorKind::TypeChanged : ErrorKind::Io;
    error.code = code;
    error.text = system_text(code);
    return error;
}

Error plain_error(ErrorKind kind, std::string text) {
    Error error;
    error.kind = kind;
    error.text = std::move(text);
    return error;
}

Error message_error(ErrorKind kind, std::string id, MessageArgs args) {
    Error error;
    error.kind = kind;
    // The text is formatted now with the current formatter, while the id and arguments are kept
    // alongside it.
    error.text = format_message(id, args);
    error.message_id = std::move(id);
    error.args = std::move(args);
    return error;
}

void warn(std::string_view message, const Path& path, std::string_view error) {
    try {
        morv_base::named_logger("file_explorer::fileops")
            ->warn("message=\"{}\" path=\"{}\" error=\"{}\"", message, display(path), error);
    } catch (...) {
        // Logging must never turn a finished file operation into a failure.
    }
}

namespace {

// lstat means a symbolic link, even one to a folder, is unlinked itself and its target is left
// alone. A path already gone counts as removed, both at lstat and at unlink.
std::expected<void, std::error_code> remove_any(const Path& path, bool make_writable) {
    if (morv_base::has_nul(path.native())) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return std::unexpected(errno_code());
    }
    if (S_ISDIR(st.st_mode)) {
        if (auto code = morv_base::remove_tree(path, make_writable)) {
            return std::unexpected(code);
        }
        return {};
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(errno_code());
    }
    return {};
}

} // namespace

std::expected<void, std::error_code> remove_own_tree(const Path& path) {
    return remove_any(path, true);
}

// The retry covers a folder owned by the effective user whose owner-write bit is off; every other
// failure, and any failure to open or change that folder, returns the first error unchanged.
std::expected<void, std::error_code> rename_noreplace_own_at(int from_dir, const char* from_name,
                                                             int to_dir, const char* to_name) {
    auto rename = [&]() -> std::expected<void, std::error_code> {
        if (::renameat2(from_dir, from_name, to_dir, to_name, RENAME_NOREPLACE) != 0) {
            return std::unexpected(errno_code());
        }
        return {};
    };
    auto renamed = rename();
    if (renamed || renamed.error() != std::errc::permission_denied) {
        return renamed;
    }
    // O_NOFOLLOW and O_DIRECTORY make this fail for a link or a plain file, which then keeps the
    // original error.
    Fd dir(::openat(from_dir, from_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & S_IWUSR) != 0) {
        return renamed;
    }
    // Masking with 07777 keeps the set-id and sticky bits while adding S_IWUSR.
    if (::fchmod(dir.get(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        return renamed;
    }
    renamed = rename();
    // The descriptor follows the folder wherever it went.
    ::fchmod(dir.get(), st.st_mode & 07777);
    return renamed;
}

std::expected<void, std::error_code> rename_noreplace_own(const Path& from, const Path& to) {
    if (morv_base::has_nul(from.native()) || morv_base::has_nul(to.native())) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    return rename_noreplace_own_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

// The prefix followed by the text of a random UUID, so two calls with the same prefix give
// different names.
std::string working_name(std::string_view prefix) {
    return std::string(prefix) + morv_base::uuid_text(morv_base::random_uuid());
}

} // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------

namespace {
class CopyCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "fileops"; }
    std::string message(int value) const override {
        return value == static_cast<int>(CopyErrc::TypeChanged) ? "source type changed during copy"
                                                                : "file operation error";
    }
};
} // namespace

const std::error_category& fileops_category() {
    // A single function-local instance, since error categories are compared by address.
    static const CopyCategory category;
    return category;
}

std::error_code make_error_code(CopyErrc e) {
    return {static_cast<int>(e), fileops_category()};
}

// ---------------------------------------------------------------------------------------

NameParts name_parts(std::string_view name) {
    // Splits at the last dot: "a.tar.gz" gives stem "a.tar" and extension "gz". A leading dot as
    // in ".profile" is not an extension, and "name." gives an empty extension that is still
    // present.
    NameParts parts;
    parts.name = std::string(name);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        parts.stem = parts.name;
        return parts;
    }
    parts.extension = std::string(name.substr(dot + 1));
    parts.stem = std::string(name.substr(0, dot));
    return parts;
}

// For stem "report", extension "pdf" and n 2 the result is "report 2.pdf"; without an extension it
// is "report 2".
std::string numbered_name(std::string_view stem, const std::optional<std::string>& extension,
                          unsigned n) {
    std::string out(stem);
    out += ' ';
    out += std::to_string(n);
    if (extension) {
        out += '.';
        out += *extension;
    }
    return out;
}

std::string candidate_name(const NameParts& parts, unsigned n) {
    // Both 0 and 1 give the name unchanged.
    return n <= 1 ? parts.name : numbered_name(parts.stem, parts.extension, n);
}

// True means free. lstat counts a dangling link as taken, and a NUL byte is reported as EINVAL
// through the error path.
Result<bool> inspect_destination(const Path& path) {
    struct stat st {};
    int rc = morv_base::has_nul(path.native()) ? (errno = EINVAL, -1) : ::lstat(path.c_str(), &st);
    if (rc == 0) {
        return false;
    }
    if (errno == ENOENT) {
        return true;
    }
    auto code = errno_code();
    auto error = message_error(ErrorKind::InspectFailed, "files-destination-inspect-failed",
                               {{"path", display(path)}, {"error", system_text(code)}});
    error.code = code;
    return std::unexpected(std::move(error));
}

Result<Path> free_destination_name(const Path& folder, std::string_view name) {
    NameParts parts = name_parts(name);
    // Tries the plain name, then "stem 2" up to "stem 9999", and returns the first free one. An
    // inspection error stops the search at once.
    for (unsigned n = 1; n <= 9999; ++n) {
        Path candidate = folder / candidate_name(parts, n);
        auto free = inspect_destination(candidate);
        if (!free) {
            return std::unexpected(free.error());
        }
        if (*free) {
            return candidate;
        }
    }
    return std::unexpected(
        message_error(ErrorKind::NamesExhausted, "files-destination-names-exhausted",
                      {{"name", morv_base::lossy_utf8(name)}, {"path", display(folder)}}));
}

std::string_view trim_white_space(std::string_view text) {
    return morv_base::trim_unicode_white_space(text);
}

// The result is the trimmed name: "  a  " gives "a". The checks run in order: empty, then a slash
// or a "." or ".." name, then a NUL byte.
Result<std::string> validate_name(std::string_view name) {
    std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) {
        return std::unexpected(message_error(ErrorKind::InvalidName, "files-name-empty", {}));
    }
    if (trimmed.find('/') != std::string_view::npos || trimmed == "." || trimmed == "..") {
        return std::unexpected(message_error(ErrorKind::InvalidName, "files-name-slash", {}));
    }
    if (morv_base::has_nul(trimmed)) {
        return std::unexpected(message_error(ErrorKind::InvalidName, "files-name-invalid", {}));
    }
    return std::string(trimmed);
}

std::expected<void, std::error_code> renameat2_noreplace(const Path& from, const Path& to) {
    return morv_base::rename_noreplace(from, to);
}

// The same removal as remove_own_tree, but without making folders writable first.
std::expected<void, std::error_code> remove_path(const Path& path) {
    return remove_any(path, false);
}

} // namespace file_explorer::fileops

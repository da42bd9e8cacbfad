// The copy entry points by handle and by path, the folder listing they share, and the
// deferred mode of a transfer's top folder. The walk itself is in fileops/copy_walk.cpp.
#include "fileops/copy.hpp"
#include "fileops/copy_walk.hpp"

#include <morv_base/path_components.hpp>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::fileops::detail {

// Copies a file, link or folder tree, either from an open folder handle and an entry name or from
// two paths; every route ends in copy_entry, which hands the work to copy_walk. copy_path and
// copy_tree split each path into a parent folder and a last name. They reject any name that holds
// a NUL byte and open each parent they need with O_DIRECTORY. list_folder collects a folder's
// names with their d_type values and skips "." and "..". When a caller passes a DeferredMode, the
// top folder's mode waits until apply_deferred sets it through the kept handle and then closes
// that handle.
std::error_code list_folder(int dir, std::vector<std::pair<std::string, unsigned char>>& out) {
    // closedir closes the descriptor that fdopendir takes over, so the listing works on a
    // duplicate and the caller's `dir` stays open.
    int listing_fd = ::dup(dir);
    if (listing_fd < 0) {
        return errno_code();
    }
    DIR* stream = ::fdopendir(listing_fd);
    if (stream == nullptr) {
        auto code = errno_code();
        ::close(listing_fd);
        return code;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(stream, ::closedir);
    // readdir returns null both at the end and on failure; only a nonzero errno tells them apart.
    // Entries read before a failure stay in `out`.
    errno = 0;
    while (dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            out.emplace_back(entry->d_name, entry->d_type);
        }
        errno = 0;
    }
    return errno != 0 ? errno_code() : std::error_code{};
}

std::error_code copy_entry(int src_dir, const char* name, int dst_dir, const char* dst_name,
                           CopyContext& context, DeferredMode* deferred) {
    return copy_walk(src_dir, name, dst_dir, dst_name, context, deferred);
}

std::error_code copy_path(const Path& source, const Path& target, CopyContext& context,
                          DeferredMode* deferred) {
    if (morv_base::has_nul(source.native()) || morv_base::has_nul(target.native())) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Path source_parent = morv_base::parent_path(source);
    if (source_parent.empty()) {
        // A bare name such as "a.txt" is looked up relative to "."; an absolute path with no
        // parent keeps an empty parent and is rejected just below.
        source_parent = source.is_absolute() ? Path() : Path(".");
    }
    std::string source_name = morv_base::last_component(source.native());
    if (source_parent.empty() || source_name.empty() || source_name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Path target_parent = morv_base::parent_path(target);
    if (target_parent.empty()) {
        target_parent = ".";
    }
    std::string target_name = morv_base::last_component(target.native());
    if (target_name.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Fd src_dir(::open(source_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!src_dir) {
        return errno_code();
    }
    Fd dst_dir(::open(target_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dst_dir) {
        return errno_code();
    }
    return copy_entry(src_dir.get(), source_name.c_str(), dst_dir.get(), target_name.c_str(),
                      context, deferred);
}

std::error_code apply_deferred(DeferredMode& deferred) {
    if (!deferred.fd) {
        return {};
    }
    std::error_code code;
    // The mode is set through the held descriptor, so it reaches the folder even after a rename
    // has moved it.
    if (::fchmod(deferred.fd.get(), deferred.mode) != 0) {
        code = errno_code();
    }
    // The handle is closed even when fchmod fails, so a second call finds no handle and returns
    // success.
    deferred.fd.reset();
    return code;
}

} // namespace file_explorer::fileops::detail

namespace file_explorer::fileops {

using namespace detail;

std::expected<void, std::error_code> copy_tree(int dirfd, std::string_view name, const Path& source,
                                               const Path& target) {
    std::string entry(name);
    Path target_parent = morv_base::parent_path(target);
    std::string target_name = morv_base::last_component(target.native());
    if (morv_base::has_nul(entry) || morv_base::has_nul(target.native()) || target_name.empty()) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    Fd dst_dir(::open(target_parent.empty() ? "." : target_parent.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dst_dir) {
        return std::unexpected(errno_code());
    }
    // Each call starts a fresh CopyContext, so clone and copy_file_range are tried again; a null
    // DeferredMode makes the top folder get its mode at once.
    CopyContext context;
    if (auto code = copy_entry(dirfd, entry.c_str(), dst_dir.get(), target_name.c_str(), context,
                               nullptr)) {
        return std::unexpected(code);
    }
    return {};
}

} // namespace file_explorer::fileops

/*
 * Renames a path only if the destination does not exist yet, through the Linux renameat2 call with
 * RENAME_NOREPLACE, so the check and the move are one step; a failure returns errno as a generic
 * error_code.
 */
#include <morv_base/rename.hpp>

#include <morv_base/path_components.hpp>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morv_base {

std::expected<void, std::error_code> rename_noreplace(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    // c_str() stops at an embedded NUL, so the call would act on a different path; such paths fail
    // as invalid_argument.
    if (has_nul(from.native()) || has_nul(to.native())) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) !=
        0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return {};
}

} // namespace morv_base

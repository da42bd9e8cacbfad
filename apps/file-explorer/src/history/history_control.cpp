// Writing restore and resolve requests to the history-control attribute.
#include "history/history_control.hpp"

#include "i18n/i18n.hpp"
#include "i18n/system_error.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <system_error>

namespace file_explorer::history {
using folder::HistoryControlOperation;
using folder::HistoryControlRequest;
using folder::kHistoryControlAttribute;
using folder::Uuid;

// The size limit is checked before any system call, so nothing is written for an oversized
// request.
std::expected<void, std::string> write_history_control(const std::filesystem::path& file,
                                                       std::string_view json,
                                                       const HistoryControlTexts& texts) {
    if (json.size() > kHistoryControlLimit) {
        // The message is chosen by the caller's texts, so restore and resolve failures read
        // differently.
        return std::unexpected(i18n::message(texts.too_large));
    }
    // lsetxattr acts on a symbolic link itself, where user attributes are not allowed: a
    // request never lands on whatever a link points to.
    if (::lsetxattr(file.c_str(), kHistoryControlAttribute, json.data(), json.size(), 0) != 0) {
        // errno is read right after the failed call, before any other call can change it.
        const std::string error = i18n::system_error_text(errno);
        return std::unexpected(i18n::message_with_args(texts.write_failed, {{"error", error}}));
    }
    return {};
}

std::expected<void, std::string> request_restore_version(const std::filesystem::path& file,
                                                         const Uuid& version_id) {
    // The leading 1 is the request's schema version. Serialising happens in request.serialize(),
    // and the size limit applies to its output.
    const HistoryControlRequest request{
        1, HistoryControlOperation{HistoryControlOperation::Restore{version_id}}};
    // kRestoreTexts makes both the too-large and the write failures use the restore messages.
    return write_history_control(file, request.serialize(), kRestoreTexts);
}

std::expected<void, std::string> request_resolve_conflict(const std::filesystem::path& file,
                                                          const Uuid& conflict_id,
                                                          const Uuid& version_id,
                                                          collab_types::ConflictStrategy strategy) {
    // ResolveConflict takes the strategy first, then the conflict id, then the version id.
    const HistoryControlRequest request{
        1, HistoryControlOperation{
               HistoryControlOperation::ResolveConflict{strategy, conflict_id, version_id}}};
    return write_history_control(file, request.serialize(), kResolveTexts);
}

} // namespace file_explorer::history

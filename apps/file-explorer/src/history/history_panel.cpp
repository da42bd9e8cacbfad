// Lines, current text and panels of the version history and the merge review.
#include "history/history_panel.hpp"

#include "history/history_labels.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/unique_fd.hpp>
#include <morv_base/utf8.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace file_explorer::history {
using folder::Bytes32;
using folder::FileEntry;
using folder::HistoryProjection;
using panels::HistoryPanelState;
using panels::ModalPanel;

// Empty input passes: it is valid UTF-8 and holds no NUL.
bool passes_text_check(std::string_view bytes) {
    return morv_base::is_valid_utf8(bytes) && bytes.find('\0') == std::string_view::npos;
}

std::optional<std::string> read_current_text(const std::filesystem::path& path) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link, a directory or a device is turned away
    // before anything is opened.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // O_NOFOLLOW refuses a link put in place after the lstat, and O_NONBLOCK keeps a FIFO swapped
    // in from stalling the open; fstat then checks the object actually opened.
    morv_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // One byte more than allowed tells a file that is too large, whatever its size said.
    std::string content(kCurrentTextLimit + 1, '\0');
    size_t filled = 0;
    // Reads until the buffer is full or the file ends; EINTR retries, and any other error gives
    // none. A 49,152-byte file reaches end of file with filled at the limit and is kept; a
    // 49,153-byte file fills the whole buffer and is rejected below.
    while (filled < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    if (filled > kCurrentTextLimit) {
        return std::nullopt;
    }
    // Trimming drops the unused zero bytes, which would otherwise fail the NUL test.
    content.resize(filled);
    if (!passes_text_check(content)) {
        return std::nullopt;
    }
    return content;
}

std::vector<std::string> history_lines(const HistoryProjection& history) {
    std::vector<std::string> lines;
    if (history.versions_truncated) {
        lines.push_back(i18n::message("files-history-older"));
    }
    for (const collab_types::FileConflictV1& conflict : history.conflicts) {
        // Only an open conflict gets the review state and the two hints; a resolved one takes a
        // single line.
        const bool open = conflict.status == collab_types::ConflictStatus::Open;
        std::string state;
        if (open) {
            state = i18n::message("files-conflict-needs-review");
        } else if (!conflict.resolution) {
            state = i18n::message("files-conflict-resolved");
        } else {
            state = i18n::message_with_args(
                "files-conflict-resolved-strategy",
                {{"strategy",
                  i18n::message(conflict_strategy_message_id(conflict.resolution->strategy))}});
        }
        // The conflict is named by the first 8 hex digits of its id, with the count of versions it
        // involves.
        lines.push_back(i18n::message_with_args("files-conflict-line",
                                                {{"conflict", uuid_simple_text(conflict.id)},
                                                 {"count", conflict.versions.size()},
                                                 {"state", state}}));
        if (open) {
            lines.push_back(i18n::message("files-conflict-resolve-hint"));
            lines.push_back(i18n::message("files-conflict-unsupported-hint"));
        }
    }
    return lines;
}

ModalPanel history_panel(const FileEntry& entry, const HistoryProjection& history,
                         std::optional<std::string> current_text) {
    ModalPanel panel;
    panel.title = i18n::message_with_args("files-history-title", {{"name", entry.name}});
    panel.summary =
        i18n::message_with_args("files-history-summary", {{"versions", history.total_versions},
                                                          {"heads", history.heads.size()}});
    panel.lines = history_lines(history);
    // Versions and heads are copied into the panel state, so the panel does not depend on the
    // projection afterwards; selection and compare keep their defaults.
    HistoryPanelState state;
    state.path = entry.path;
    state.versions = history.versions;
    state.heads = history.heads;
    state.current_text = std::move(current_text);
    panel.history = std::move(state);
    return panel;
}

ModalPanel merge_review_panel(std::string_view name, const Bytes32& other_device) {
    ModalPanel panel;
    panel.title = i18n::message_with_args("files-merge-review-title", {{"name", name}});
    panel.summary = i18n::message("files-merge-review-checking");
    // The incoming line names the other device by the first 6 bytes of its key, as 12 hex digits.
    panel.lines = {
        i18n::message_with_args("files-merge-review-incoming",
                                {{"device", digest_hex(other_device)}}),
        i18n::message("files-merge-review-checking-detail"),
    };
    panel.merge_review = true;
    return panel;
}

} // namespace file_explorer::history

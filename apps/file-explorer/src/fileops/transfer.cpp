// Copy and move of one item into a folder. A copy is assembled in a hidden staging folder
// inside the destination and made visible by one rename that refuses to replace; a move
// keeps either the source or the complete staged copy at every moment, so an interruption
// never loses data and never leaves a partial item under a visible name.
#include "fileops/copy.hpp"

#include "fileops/transfer_journal.hpp"
#include "fileops/transfer_recovery.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>

namespace file_explorer::fileops {

using namespace detail;

namespace {

constexpr unsigned kMaxCandidates = 9999;
constexpr int kMaxWorkingNameTries = 32;
using journal::Phase;
using journal::WorkingKind;

// The staging folder of one transfer; removes it when the transfer ends without having
// dealt with it (an early return or an exception on the way out).
class StagingGuard {
public:
    StagingGuard(Path staging, Path payload)
        : staging_(std::move(staging)), payload_(std::move(payload)) {}
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    ~StagingGuard() { report_staging_cleanup_failure(); }

    const Path& staging() const { return staging_; }
    const Path& payload() const { return payload_; }
    void set_done() { done_ = true; }
    // A move's record beside its source, removed with the staging.
    void set_source_record(Path record) { source_record_ = std::move(record); }
    // Drops the records first: a crash from here on leaves nothing that recovery would act
    // on (the staged copy is then no longer complete in its eyes).
    void drop_records() {
        (void)remove_path(staging_ / journal::kReadyName);
        if (!source_record_.empty()) {
            (void)remove_path(source_record_);
        }
    }

private:
    void report_staging_cleanup_failure() {
        if (done_) {
            return;
        }
        drop_records();
        if (auto removed = remove_own_tree(staging_); !removed) {
            warn("Files transfer staging cleanup failed during unwinding", staging_,
                 system_text(removed.error()));
        }
    }

    Path staging_;
    Path payload_;
    Path source_record_;
    bool done_ = false;
};

Error with_suffix(Error error, std::string_view suffix) {
    error.text += suffix;
    return error;
}

// Step 13: drop the staging folder after a failure; says where data stayed if that fails.
Error discard_staging(StagingGuard& guard, Error error) {
    guard.drop_records();
    auto removed = remove_own_tree(guard.staging());
    guard.set_done();
    if (!removed) {
        return with_suffix(std::move(error), "; private staging retained at " +
                                                 display(guard.payload()) + ": " +
                                                 system_text(removed.error()));
    }
    return error;
}

// Step 14: put a moved source back from the staged copy.
Error restore_source(StagingGuard& guard, const Path& source, const DeferredMode& deferred,
                     const std::optional<Path>& quarantine, Error error) {
    std::optional<std::error_code> quarantine_failure;
    if (quarantine) {
        if (auto removed = remove_own_tree(*quarantine); !removed) {
            quarantine_failure = removed.error();
        }
    }
    CopyContext context;
    DeferredMode restored;
    std::error_code code = copy_path(guard.payload(), source, context, &restored);
    if (!code && restored.fd) {
        restored.mode = deferred.fd ? deferred.mode : restored.mode;
        code = apply_deferred(restored);
    }
    if (code) {
        guard.set_done();
        return with_suffix(std::move(error), "; source restoration failed: " + system_text(code) +
                                                 "; staged data retained at " +
                                                 display(guard.payload()));
    }
    Error result = discard_staging(guard, std::move(error));
    if (quarantine_failure) {
        result.text += "; partial source quarantine retained at " + display(*quarantine) + ": " +
                       system_text(*quarantine_failure);
    }
    return result;
}

std::optional<Path> resolve(const Path& path, std::error_code& code) {
    Path resolved = std::filesystem::canonical(path, code);
    if (code) {
        return std::nullopt;
    }
    return resolved;
}

Path parent_or_dot(const Path& path) {
    Path parent = morv_base::parent_path(path);
    if (parent.empty() && !path.is_absolute()) {
        return ".";
    }
    return parent;
}

Result<Path> transfer_one(const Path& given_source, const Path& destination, bool move) {
    if (morv_base::has_nul(given_source.native()) || morv_base::has_nul(destination.native())) {
        return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument)));
    }
    // "dir/link/" would make lstat follow the link: work on the plain "dir/link".
    Path source = given_source;
    if (std::string last = morv_base::last_component(given_source.native());
        !last.empty() && given_source.native().ends_with('/')) {
        Path parent = morv_base::parent_path(given_source);
        source = parent.empty() ? Path(last) : parent / last;
    }
    // 1. The source itself, links not followed.
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    // 2. A folder never goes into itself or one of its own subfolders.
    if (S_ISDIR(st.st_mode)) {
        std::error_code code;
        auto canonical_source = resolve(source, code);
        if (!canonical_source) {
            return std::unexpected(io_error(code));
        }
        auto canonical_destination = resolve(destination, code);
        if (!canonical_destination) {
            return std::unexpected(io_error(code));
        }
        if (morv_base::is_same_or_under(*canonical_destination, *canonical_source)) {
            return std::unexpected(
                plain_error(ErrorKind::IntoItself, "cannot copy or move a folder into itself"));
        }
    }
    // 3. The name and its parts.
    std::string name = morv_base::last_component(source.native());
    if (name.empty() || name == "..") {
        return std::unexpected(message_error(ErrorKind::NoName, "files-source-no-name", {}));
    }
    const NameParts parts = name_parts(name);
    // 4. A move into the folder the item already lies in does nothing.
    if (move) {
        std::error_code a;
        std::error_code b;
        auto parent = resolve(parent_or_dot(source), a);
        auto target = resolve(destination, b);
        if (parent && target && morv_base::same_path(*parent, *target)) {
            return std::unexpected(
                plain_error(ErrorKind::AlreadyInFolder, "the item is already in this folder"));
        }
    }
    // 5. The destination must be readable.
    if (auto probe = inspect_destination(destination / name); !probe) {
        return std::unexpected(probe.error());
    }
    // 6. Within one file system a move is one rename (the item keeps its identity).
    if (move) {
        for (unsigned n = 1; n <= kMaxCandidates; ++n) {
            Path candidate = destination / candidate_name(parts, n);
            auto free = inspect_destination(candidate);
            if (!free) {
                return std::unexpected(free.error());
            }
            if (!*free) {
                continue;
            }
            auto renamed = renameat2_noreplace(source, candidate);
            if (renamed) {
                return candidate;
            }
            if (renamed.error() != std::errc::file_exists) {
                break; // another file system, or a folder its owner may not re-parent
            }
        }
    }
    // 7. A private staging folder in the destination, named with this process's tag so a
    // later transfer can tell whether it is still at work.
    journal::Tag tag;
    Path staging;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kMaxWorkingNameTries) {
            return std::unexpected(
                plain_error(ErrorKind::Staging, "could not allocate private transfer staging"));
        }
        tag = journal::fresh_tag();
        staging = destination / journal::working_name(WorkingKind::Staging, tag);
        if (::mkdir(staging.c_str(), 0700) == 0) {
            break;
        }
        if (errno != EEXIST) {
            return std::unexpected(io_error(errno_code()));
        }
    }
    // Held while the transfer runs: a recovery in another process never acts on it.
    Fd staging_fd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging_fd) {
        (void)::flock(staging_fd.get(), LOCK_EX | LOCK_NB);
    }
    const Path payload = staging / journal::kPayloadName;
    // 8. The copy.
    CopyContext context;
    DeferredMode deferred;
    if (auto code = copy_path(source, payload, context, &deferred)) {
        deferred.fd.reset();
        Error error = io_error(code);
        if (auto removed = remove_own_tree(staging); !removed) {
            error.text += "; private staging retained at " + display(payload) + ": " +
                          system_text(removed.error());
        }
        return std::unexpected(std::move(error));
    }
    // 9. From here on the staging folder is guarded. The record says the copy is complete.
    StagingGuard guard(staging, payload);
    std::error_code ignored;
    journal::Record record;
    record.move = move;
    record.source = std::filesystem::absolute(source, ignored);
    record.staging = std::filesystem::absolute(staging, ignored);
    record.dev = st.st_dev;
    record.ino = st.st_ino;
    record.mode = st.st_mode & 07777;
    record.folder = S_ISDIR(st.st_mode);
    if (auto code = staging_fd
                        ? journal::write_record(staging_fd.get(), journal::kReadyName, record)
                        : errno_code(EBADF)) {
        deferred.fd.reset();
        return std::unexpected(discard_staging(guard, io_error(code)));
    }
    journal::reached(Phase::Copied);
    // 10. A move sets the source aside under a hidden name, then removes it.
    Fd source_record_lock;
    if (move) {
        Path parent = morv_base::parent_path(source);
        if (parent.empty() && !source.is_absolute()) {
            parent = ".";
        }
        if (parent.empty()) {
            return std::unexpected(discard_staging(
                guard, plain_error(ErrorKind::NoParent, "source has no parent directory")));
        }
        // The copy must be on disk before the source goes: a power cut must not lose both.
        if (::syncfs(staging_fd.get()) != 0) {
            return std::unexpected(discard_staging(guard, io_error(errno_code())));
        }
        const Path source_record = parent / journal::working_name(WorkingKind::Record, tag);
        if (auto code = journal::write_record(AT_FDCWD, source_record.c_str(), record)) {
            return std::unexpected(discard_staging(guard, io_error(code)));
        }
        guard.set_source_record(source_record);
        // Held like the staging folder's lock: the source side is ours while this runs, even
        // for a recovery that cannot see our process or reach our staging.
        source_record_lock.reset(::open(source_record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (source_record_lock) {
            (void)::flock(source_record_lock.get(), LOCK_EX | LOCK_NB);
        }
        journal::reached(Phase::Recorded);
        const Path set_aside = parent / journal::working_name(WorkingKind::SetAside, tag);
        if (auto renamed = renameat2_noreplace(source, set_aside); !renamed) {
            return std::unexpected(discard_staging(
                guard, renamed.error() == std::errc::file_exists
                           ? plain_error(ErrorKind::Staging,
                                         "could not allocate private source quarantine")
                           : io_error(renamed.error())));
        }
        journal::reached(Phase::SetAside);
        // Renamed before its removal starts, so a partly removed source is never mistaken
        // for a whole one.
        const Path discard = parent / journal::working_name(WorkingKind::Discard, tag);
        if (auto claimed = renameat2_noreplace(set_aside, discard); !claimed) {
            Error error = io_error(claimed.error());
            if (auto back = renameat2_noreplace(set_aside, source); !back) {
                guard.set_done();
                error.text += "; source set aside at " + display(set_aside) + ": " +
                              system_text(back.error()) + "; staged data retained at " +
                              display(payload);
                return std::unexpected(std::move(error));
            }
            return std::unexpected(discard_staging(guard, std::move(error)));
        }
        journal::reached(Phase::Discarding);
        if (auto removed = remove_own_tree(discard); !removed) {
            return std::unexpected(
                restore_source(guard, source, deferred, discard, io_error(removed.error())));
        }
        journal::reached(Phase::SourceRemoved);
    }
    // 11. Placement under the first free name; a name taken meanwhile is skipped.
    auto fail_placement = [&](Error error) -> Result<Path> {
        if (move) {
            return std::unexpected(
                restore_source(guard, source, deferred, std::nullopt, std::move(error)));
        }
        deferred.fd.reset();
        return std::unexpected(discard_staging(guard, std::move(error)));
    };
    // The top folder's own mode (it may be read-only) before it is placed, so a crash right
    // after placement leaves nothing to finish; placing a folder its owner may not write
    // lends it write permission for the rename.
    if (auto code = apply_deferred(deferred)) {
        warn("Files transfer could not apply the folder's permissions", payload, system_text(code));
    }
    std::optional<Path> placed;
    for (unsigned n = 1; n <= kMaxCandidates && !placed; ++n) {
        Path candidate = destination / candidate_name(parts, n);
        auto free = inspect_destination(candidate);
        if (!free) {
            return fail_placement(free.error());
        }
        if (!*free) {
            continue;
        }
        auto renamed = rename_noreplace_own(payload, candidate);
        if (renamed) {
            placed = candidate;
        } else if (renamed.error() != std::errc::file_exists) {
            return fail_placement(io_error(renamed.error()));
        }
    }
    if (!placed) {
        return fail_placement(
            message_error(ErrorKind::NamesExhausted, "files-destination-names-exhausted",
                          {{"name", morv_base::lossy_utf8(name)}, {"path", display(destination)}}));
    }
    journal::reached(Phase::Placed);
    // 12. The staging folder holds only its record now.
    guard.drop_records();
    staging_fd.reset();
    if (auto removed = remove_path(staging); !removed) {
        warn("empty Files transfer staging container could not be removed", staging,
             system_text(removed.error()));
    }
    guard.set_done();
    return *placed;
}

} // namespace

Result<Path> transfer(const Path& source, const Path& destination, bool move) {
    if (!morv_base::has_nul(source.native()) && !morv_base::has_nul(destination.native())) {
        // Working items of interrupted transfers in either folder are dealt with first.
        (void)recover_interrupted_transfers(destination);
        (void)recover_interrupted_transfers(parent_or_dot(source));
    }
    return transfer_one(source, destination, move);
}

Result<Path> copy_item(const Path& source, const Path& destination) {
    return transfer(source, destination, false);
}

Result<Path> move_item(const Path& source, const Path& destination) {
    return transfer(source, destination, true);
}

std::vector<ItemOutcome> transfer_items(const std::vector<Path>& sources, const Path& destination,
                                        bool move) {
    // One look for interrupted transfers per folder, not per item.
    if (!morv_base::has_nul(destination.native())) {
        (void)recover_interrupted_transfers(destination);
    }
    std::set<std::string> source_folders;
    for (const auto& source : sources) {
        Path folder = parent_or_dot(source);
        if (!morv_base::has_nul(folder.native()) && source_folders.insert(folder.native()).second) {
            (void)recover_interrupted_transfers(folder);
        }
    }
    std::vector<ItemOutcome> outcomes;
    outcomes.reserve(sources.size());
    for (const auto& source : sources) {
        outcomes.push_back({source, transfer_one(source, destination, move)});
    }
    return outcomes;
}

std::string failure_text(const std::vector<ItemOutcome>& outcomes) {
    std::string text;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            if (!text.empty()) {
                text += "; ";
            }
            text += outcome.result.error().text;
        }
    }
    return text;
}

} // namespace file_explorer::fileops

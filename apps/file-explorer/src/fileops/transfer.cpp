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
#include <utility>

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
    // A moved guard leaves nothing to its old self to clean up.
    StagingGuard(StagingGuard&& other) noexcept
        : staging_(std::move(other.staging_)), payload_(std::move(other.payload_)),
          source_record_(std::move(other.source_record_)), done_(std::exchange(other.done_, true)) {
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    StagingGuard& operator=(StagingGuard&&) = delete;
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

// After a failure: drops the staging folder; says where data stayed if that fails.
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

// After a failure of a move: puts the source back from the staged copy.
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

// What the checks learnt about one item to transfer.
struct TransferItem {
    Path source; // the item as given, a final "/" dropped
    Path destination;
    struct stat st {}; // the source itself, links not followed
    std::string name;
    NameParts parts;
    bool move = false;
};

// "dir/link/" would make lstat follow the link: the plain "dir/link".
Path without_final_slash(const Path& given) {
    std::string last = morv_base::last_component(given.native());
    if (last.empty() || !given.native().ends_with('/')) {
        return given;
    }
    Path parent = morv_base::parent_path(given);
    return parent.empty() ? Path(last) : parent / last;
}

// A folder never goes into itself or one of its own subfolders.
Result<void> check_not_into_itself(const Path& source, const Path& destination) {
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
    return {};
}

// Whether the item already lies in the destination folder.
bool already_in_folder(const Path& source, const Path& destination) {
    std::error_code a;
    std::error_code b;
    auto parent = resolve(parent_or_dot(source), a);
    auto target = resolve(destination, b);
    return parent && target && morv_base::same_path(*parent, *target);
}

// Step one, check: whether the transfer can start. Touches nothing; the first reason it
// cannot is the error.
Result<TransferItem> check_transfer(const Path& given_source, const Path& destination, bool move) {
    if (morv_base::has_nul(given_source.native()) || morv_base::has_nul(destination.native())) {
        return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument)));
    }
    TransferItem item;
    item.source = without_final_slash(given_source);
    item.destination = destination;
    item.move = move;
    if (::lstat(item.source.c_str(), &item.st) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    if (S_ISDIR(item.st.st_mode)) {
        if (auto checked = check_not_into_itself(item.source, destination); !checked) {
            return std::unexpected(checked.error());
        }
    }
    item.name = morv_base::last_component(item.source.native());
    if (item.name.empty() || item.name == "..") {
        return std::unexpected(message_error(ErrorKind::NoName, "files-source-no-name", {}));
    }
    item.parts = name_parts(item.name);
    // A move into the folder the item already lies in does nothing.
    if (move && already_in_folder(item.source, destination)) {
        return std::unexpected(
            plain_error(ErrorKind::AlreadyInFolder, "the item is already in this folder"));
    }
    // The destination must be readable.
    if (auto probe = inspect_destination(destination / item.name); !probe) {
        return std::unexpected(probe.error());
    }
    return item;
}

// Where renaming to the first free name got: the new path, or the failure of the rename that
// ended the search (neither when every candidate name was taken).
struct FreeNameRename {
    std::optional<Path> renamed;
    std::error_code failure;
};

using Renamer = std::expected<void, std::error_code> (*)(const Path& from, const Path& to);

// Renames `from` to the first free name for the item in the destination; a name taken
// meanwhile is skipped, any other failure of the rename ends the search. An error when a
// candidate name cannot be inspected.
Result<FreeNameRename> rename_to_free_name(const TransferItem& item, const Path& from,
                                           Renamer rename) {
    for (unsigned n = 1; n <= kMaxCandidates; ++n) {
        Path candidate = item.destination / candidate_name(item.parts, n);
        auto free = inspect_destination(candidate);
        if (!free) {
            return std::unexpected(free.error());
        }
        if (!*free) {
            continue;
        }
        auto renamed = rename(from, candidate);
        if (renamed) {
            return FreeNameRename{std::move(candidate), {}};
        }
        if (renamed.error() != std::errc::file_exists) {
            return FreeNameRename{std::nullopt, renamed.error()};
        }
    }
    return FreeNameRename{};
}

// Within one file system a move is one rename (the item keeps its identity). The new path
// when that worked; none when the item must be copied (another file system, or a folder its
// owner may not re-parent).
Result<std::optional<Path>> move_by_rename(const TransferItem& item) {
    auto moved = rename_to_free_name(item, item.source, renameat2_noreplace);
    if (!moved) {
        return std::unexpected(moved.error());
    }
    return std::move(moved->renamed);
}

// A complete copy in its staging folder, with the record that says so. Its members end in
// the reverse order of their declaration: the source record's lock, then the guard (which
// removes what was not dealt with), then the staging folder's lock.
struct StagedCopy {
    journal::Tag tag;
    Fd staging_fd; // held locked while the transfer runs
    DeferredMode deferred;
    StagingGuard guard;
    journal::Record record;
    Fd source_record_lock; // a move's record beside its source, held locked likewise
};

// A new private staging folder in the destination, named with this process's tag so a
// later transfer can tell whether it is still at work.
Result<std::pair<journal::Tag, Path>> make_staging_folder(const Path& destination) {
    for (int attempt = 0; attempt < kMaxWorkingNameTries; ++attempt) {
        journal::Tag tag = journal::fresh_tag();
        Path staging = destination / journal::working_name(WorkingKind::Staging, tag);
        if (::mkdir(staging.c_str(), 0700) == 0) {
            return std::pair{std::move(tag), std::move(staging)};
        }
        if (errno != EEXIST) {
            return std::unexpected(io_error(errno_code()));
        }
    }
    return std::unexpected(
        plain_error(ErrorKind::Staging, "could not allocate private transfer staging"));
}

// The record of a transfer whose copy is complete.
journal::Record transfer_record(const TransferItem& item, const Path& staging) {
    std::error_code ignored;
    journal::Record record;
    record.move = item.move;
    record.source = std::filesystem::absolute(item.source, ignored);
    record.staging = std::filesystem::absolute(staging, ignored);
    record.dev = item.st.st_dev;
    record.ino = item.st.st_ino;
    record.mode = item.st.st_mode & 07777;
    record.folder = S_ISDIR(item.st.st_mode);
    return record;
}

// Step two, stage: copies the item into a new staging folder in the destination, then
// writes the record that says the copy is complete. On failure no staging is left behind
// (or the error says where it stayed).
Result<StagedCopy> stage_copy(const TransferItem& item) {
    auto made = make_staging_folder(item.destination);
    if (!made) {
        return std::unexpected(made.error());
    }
    auto& [tag, staging] = *made;
    // Held while the transfer runs: a recovery in another process never acts on it.
    Fd staging_fd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging_fd) {
        (void)::flock(staging_fd.get(), LOCK_EX | LOCK_NB);
    }
    const Path payload = staging / journal::kPayloadName;
    CopyContext context;
    DeferredMode deferred;
    if (auto code = copy_path(item.source, payload, context, &deferred)) {
        deferred.fd.reset();
        Error error = io_error(code);
        if (auto removed = remove_own_tree(staging); !removed) {
            error.text += "; private staging retained at " + display(payload) + ": " +
                          system_text(removed.error());
        }
        return std::unexpected(std::move(error));
    }
    // From here on the staging folder is guarded.
    StagedCopy staged{std::move(tag),
                      std::move(staging_fd),
                      std::move(deferred),
                      StagingGuard(staging, payload),
                      transfer_record(item, staging),
                      Fd()};
    if (auto code = staged.staging_fd ? journal::write_record(staged.staging_fd.get(),
                                                              journal::kReadyName, staged.record)
                                      : errno_code(EBADF)) {
        staged.deferred.fd.reset();
        return std::unexpected(discard_staging(staged.guard, io_error(code)));
    }
    journal::reached(Phase::Copied);
    return staged;
}

// Writes the move's record beside its source and holds it locked like the staging folder:
// the source side is ours while this runs, even for a recovery that cannot see our process
// or reach our staging.
std::error_code record_beside_source(const Path& parent, StagedCopy& staged) {
    const Path source_record = parent / journal::working_name(WorkingKind::Record, staged.tag);
    if (auto code = journal::write_record(AT_FDCWD, source_record.c_str(), staged.record)) {
        return code;
    }
    staged.guard.set_source_record(source_record);
    staged.source_record_lock.reset(
        ::open(source_record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (staged.source_record_lock) {
        (void)::flock(staged.source_record_lock.get(), LOCK_EX | LOCK_NB);
    }
    return {};
}

// The end of setting the source aside: the set-aside source is renamed before its removal
// starts, so a partly removed source is never mistaken for a whole one.
Result<void> remove_set_aside_source(const TransferItem& item, StagedCopy& staged,
                                     const Path& parent, const Path& set_aside) {
    const Path discard = parent / journal::working_name(WorkingKind::Discard, staged.tag);
    if (auto claimed = renameat2_noreplace(set_aside, discard); !claimed) {
        Error error = io_error(claimed.error());
        if (auto back = renameat2_noreplace(set_aside, item.source); !back) {
            staged.guard.set_done();
            error.text += "; source set aside at " + display(set_aside) + ": " +
                          system_text(back.error()) + "; staged data retained at " +
                          display(staged.guard.payload());
            return std::unexpected(std::move(error));
        }
        return std::unexpected(discard_staging(staged.guard, std::move(error)));
    }
    journal::reached(Phase::Discarding);
    if (auto removed = remove_own_tree(discard); !removed) {
        return std::unexpected(restore_source(staged.guard, item.source, staged.deferred, discard,
                                              io_error(removed.error())));
    }
    journal::reached(Phase::SourceRemoved);
    return {};
}

// Step three, set the source aside (moves only): once the copy is on disk and recorded
// beside the source, the source is renamed to a hidden name, renamed again to be discarded
// and removed. On success the staged copy is the only one left; on failure the source is
// back where it was and the staging is gone (or the error says where either stayed).
Result<void> set_source_aside(const TransferItem& item, StagedCopy& staged) {
    const Path parent = parent_or_dot(item.source);
    if (parent.empty()) {
        return std::unexpected(discard_staging(
            staged.guard, plain_error(ErrorKind::NoParent, "source has no parent directory")));
    }
    // The copy must be on disk before the source goes: a power cut must not lose both.
    if (::syncfs(staged.staging_fd.get()) != 0) {
        return std::unexpected(discard_staging(staged.guard, io_error(errno_code())));
    }
    if (auto code = record_beside_source(parent, staged)) {
        return std::unexpected(discard_staging(staged.guard, io_error(code)));
    }
    journal::reached(Phase::Recorded);
    const Path set_aside = parent / journal::working_name(WorkingKind::SetAside, staged.tag);
    if (auto renamed = renameat2_noreplace(item.source, set_aside); !renamed) {
        return std::unexpected(discard_staging(
            staged.guard,
            renamed.error() == std::errc::file_exists
                ? plain_error(ErrorKind::Staging, "could not allocate private source quarantine")
                : io_error(renamed.error())));
    }
    journal::reached(Phase::SetAside);
    return remove_set_aside_source(item, staged, parent, set_aside);
}

// Undoes a transfer whose copy could not be placed: a move's source comes back from the
// staged copy, a copy's staging goes.
Error undo_unplaced(const TransferItem& item, StagedCopy& staged, Error error) {
    if (item.move) {
        return restore_source(staged.guard, item.source, staged.deferred, std::nullopt,
                              std::move(error));
    }
    staged.deferred.fd.reset();
    return discard_staging(staged.guard, std::move(error));
}

// Step four, place: the staged copy takes the first free name in the destination and the
// emptied staging folder goes. On failure the transfer is undone (see undo_unplaced).
Result<Path> place_copy(const TransferItem& item, StagedCopy& staged) {
    // The top folder's own mode (it may be read-only) before it is placed, so a crash right
    // after placement leaves nothing to finish; placing a folder its owner may not write
    // lends it write permission for the rename.
    if (auto code = apply_deferred(staged.deferred)) {
        warn("Files transfer could not apply the folder's permissions", staged.guard.payload(),
             system_text(code));
    }
    auto placed = rename_to_free_name(item, staged.guard.payload(), rename_noreplace_own);
    if (!placed) {
        return std::unexpected(undo_unplaced(item, staged, placed.error()));
    }
    if (placed->failure) {
        return std::unexpected(undo_unplaced(item, staged, io_error(placed->failure)));
    }
    if (!placed->renamed) {
        return std::unexpected(undo_unplaced(
            item, staged,
            message_error(ErrorKind::NamesExhausted, "files-destination-names-exhausted",
                          {{"name", morv_base::lossy_utf8(item.name)},
                           {"path", display(item.destination)}})));
    }
    journal::reached(Phase::Placed);
    // The staging folder holds only its record now.
    staged.guard.drop_records();
    staged.staging_fd.reset();
    if (auto removed = remove_path(staged.guard.staging()); !removed) {
        warn("empty Files transfer staging container could not be removed", staged.guard.staging(),
             system_text(removed.error()));
    }
    staged.guard.set_done();
    return *placed->renamed;
}

Result<Path> transfer_one(const Path& given_source, const Path& destination, bool move) {
    auto item = check_transfer(given_source, destination, move);
    if (!item) {
        return std::unexpected(item.error());
    }
    if (move) {
        auto renamed = move_by_rename(*item);
        if (!renamed) {
            return std::unexpected(renamed.error());
        }
        if (*renamed) {
            return **renamed;
        }
    }
    auto staged = stage_copy(*item);
    if (!staged) {
        return std::unexpected(staged.error());
    }
    if (move) {
        if (auto aside = set_source_aside(*item, *staged); !aside) {
            return std::unexpected(aside.error());
        }
    }
    return place_copy(*item, *staged);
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

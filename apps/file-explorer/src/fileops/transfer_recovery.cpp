// Recovery of interrupted transfers from the working items they left (see
// transfer_journal.hpp for what each item means). The staging side decides whenever it can be
// reached, since only it knows whether the copy is complete; the source side alone only puts
// a source set aside whole back under its name. Every step is a rename that never replaces
// or a removal of our own working items, so two processes recovering at once, or a crash
// during recovery, leave a state that the next recovery still understands.
#include "fileops/transfer_recovery.hpp"

#include "fileops/transfer_journal.hpp"

#include "morv_base/path_components.hpp"
#include "morv_base/utf8.hpp"

#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>

namespace file_explorer::fileops {

using namespace detail;

namespace {

using journal::Record;
using journal::Tag;
using journal::WorkingKind;

struct Found {
    Tag tag;
    bool staging = false;
    bool source_side = false;
};

std::string gone(const Tag& tag) {
    return "process " + std::to_string(tag.pid) + " no longer runs";
}

bool exists_no_follow(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames `from` to the first free name of `name`'s candidates in `folder`.
Result<Path> place_under_free_name(const Path& from, const Path& folder, const std::string& name) {
    const NameParts parts = name_parts(name);
    for (unsigned n = 1; n <= 9999; ++n) {
        Path candidate = folder / candidate_name(parts, n);
        auto free = inspect_destination(candidate);
        if (!free) {
            return std::unexpected(free.error());
        }
        if (!*free) {
            continue;
        }
        auto renamed = rename_noreplace_own(from, candidate);
        if (renamed) {
            return candidate;
        }
        if (renamed.error() != std::errc::file_exists) {
            return std::unexpected(io_error(renamed.error()));
        }
    }
    return std::unexpected(
        message_error(ErrorKind::NamesExhausted, "files-destination-names-exhausted",
                      {{"name", morv_base::lossy_utf8(name)}, {"path", display(folder)}}));
}

void remove_logged(const Path& path, std::string_view what) {
    if (auto removed = remove_own_tree(path); !removed) {
        warn(what, path, system_text(removed.error()));
    }
}

// Finishes or undoes the transfer staged in `staging`, source side included.
void recover_staging(const Path& staging, const Tag& tag, RecoveryReport& report) {
    Fd dir(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) {
        return;
    }
    // The transfer itself (seen as gone from another pid namespace), or another process
    // recovering it, holds the lock: leave it to that one.
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    const auto record = journal::read_record(dir.get(), journal::kReadyName);
    if (!record) {
        // The copy never completed; the source was not touched yet.
        dir.reset();
        remove_logged(staging,
                      "incomplete copy of an interrupted Files transfer could not be removed");
        warn("incomplete copy of an interrupted Files transfer removed", staging, gone(tag));
        ++report.removed;
        return;
    }
    const Path payload = staging / journal::kPayloadName;
    const Path set_aside = journal::source_side(*record, WorkingKind::SetAside, tag);
    const Path discard = journal::source_side(*record, WorkingKind::Discard, tag);
    const bool has_payload = exists_no_follow(payload);
    bool place = has_payload;
    if (has_payload && record->move) {
        // Claim a source set aside whole: only one of this and a restore of it can happen.
        if (renameat2_noreplace(set_aside, discard) || exists_no_follow(discard)) {
            place = true;
        } else {
            struct stat source {};
            const bool intact = ::lstat(record->source.c_str(), &source) == 0 &&
                                source.st_dev == record->dev && source.st_ino == record->ino;
            place = !intact; // the move had not touched its source yet
        }
    }
    if (place) {
        const std::string name = morv_base::last_component(record->source.native());
        auto placed = place_under_free_name(payload, morv_base::parent_path(staging), name);
        if (!placed) {
            warn("interrupted Files transfer kept in staging", payload, placed.error().text);
            ++report.kept;
            return;
        }
        if (record->folder) {
            if (Fd top(::open(placed->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                top) {
                (void)::fchmod(top.get(), record->mode);
            }
        }
        warn("interrupted Files transfer finished: its copy was placed", *placed, gone(tag));
        ++report.placed;
    } else if (has_payload) {
        warn("interrupted Files move undone: its source is in place", record->source, gone(tag));
        ++report.removed;
    }
    if (record->move) {
        if (exists_no_follow(discard)) {
            remove_logged(discard, "source of an interrupted Files move could not be removed");
        }
        (void)remove_path(journal::source_side(*record, WorkingKind::Record, tag));
    }
    dir.reset();
    remove_logged(staging, "staging of an interrupted Files transfer could not be removed");
}

// Whether a working item of ours is at the path.
bool own_item(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// The source side of a transfer found in `folder`, once its staging (when it was here too)
// had its turn.
void recover_source_side(const Path& folder, const Tag& tag, RecoveryReport& report) {
    const Path record_path = folder / journal::working_name(WorkingKind::Record, tag);
    const Path set_aside = folder / journal::working_name(WorkingKind::SetAside, tag);
    const Path discard = folder / journal::working_name(WorkingKind::Discard, tag);
    const bool has_set_aside = own_item(set_aside);
    const bool has_discard = own_item(discard);
    std::optional<Record> record;
    if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
        record = journal::read_record(dir.get(),
                                      journal::working_name(WorkingKind::Record, tag).c_str());
    }
    if (!has_set_aside && !has_discard && !record && !own_item(record_path)) {
        return; // nothing left here
    }
    // A move still at work holds its record locked (a process of another pid namespace looks
    // gone from here).
    Fd lock(::open(record_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    if (record && morv_base::same_path(journal::source_folder(*record), folder)) {
        struct stat st {};
        if (::lstat(record->staging.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            recover_staging(record->staging, tag, report);
            return;
        }
    }
    // The staging is out of reach (or gone): only a source set aside whole can come back.
    if (has_set_aside && record) {
        const std::string name = morv_base::last_component(record->source.native());
        auto restored = place_under_free_name(set_aside, folder, name);
        if (!restored) {
            warn("source of an interrupted Files move kept aside", set_aside,
                 restored.error().text);
            ++report.kept;
            return;
        }
        warn("interrupted Files move undone: its source was put back", *restored, gone(tag));
        ++report.restored;
        (void)remove_path(record_path);
        return;
    }
    if (has_set_aside || has_discard) {
        // Without its record the name is unknown; while its copy is out of reach a partly
        // removed source is the only data left. Either way it is kept, and said so.
        warn("source of an interrupted Files move kept aside", has_set_aside ? set_aside : discard,
             record ? "its copy is out of reach at " + display(record->staging)
                    : "its record is missing");
        ++report.kept;
        return;
    }
    (void)remove_path(record_path);
    ++report.removed;
}

} // namespace

RecoveryReport recover_interrupted_transfers(const Path& folder) {
    RecoveryReport report;
    if (morv_base::has_nul(folder.native())) {
        return report;
    }
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return report;
    }
    std::vector<std::pair<std::string, unsigned char>> names;
    if (list_folder(dir.get(), names)) {
        return report;
    }
    std::map<std::string, Found> found;
    const uid_t me = ::geteuid();
    for (const auto& [name, type] : names) {
        auto working = journal::parse_working_name(name);
        struct stat st {};
        if (!working || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != me) {
            continue;
        }
        Found& entry = found[working->tag.text()];
        entry.tag = working->tag;
        if (working->kind == WorkingKind::Staging) {
            entry.staging = entry.staging || S_ISDIR(st.st_mode);
        } else {
            entry.source_side = true;
        }
    }
    for (const auto& [text, entry] : found) {
        if (journal::process_alive(entry.tag)) {
            continue;
        }
        if (entry.staging) {
            recover_staging(folder / journal::working_name(WorkingKind::Staging, entry.tag),
                            entry.tag, report);
        }
        if (entry.source_side) {
            recover_source_side(folder, entry.tag, report);
        }
    }
    return report;
}

} // namespace file_explorer::fileops

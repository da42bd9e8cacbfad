// Recovery of interrupted transfers from the working items they left (see
// transfer_journal.hpp for what each item means).
//
// Names on disk are not proof: an extracted archive, a download or a collaborator can leave a
// file that looks like one of our records, naming any folder it likes. So recovery works on
// the entries of the folder it was given, through that folder's handle, and acts only on
// entries whose name is exactly a working name of the tag at hand, that are ours and that are
// not links. A record never names a path that is then removed: the other side of a move is
// touched only when its own record is there, ours and equal to this one (each side proves the
// other), and then only its entries with the same tag. Anything else is left alone and logged.
//
// Each side can finish alone: the staging side places a complete copy (and, confirmed,
// claims the set-aside source first so that only one of the two survives); the source side
// puts a source set aside whole back under its name. Every step is a rename that never
// replaces or a removal of our own working items, so two processes recovering at once, or a
// crash during recovery, leave a state that the next recovery still understands.
#include "fileops/transfer_recovery.hpp"

#include "fileops/transfer_journal.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/remove_tree.hpp>
#include <morv_base/utf8.hpp>

#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>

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

// The entry `name` of the folder `dir`, not followed, when it is ours.
std::optional<struct stat> own_entry(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    return st;
}

// A name taken from a record: one plain component, never a path.
bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && !morv_base::has_nul(name);
}

std::error_code rename_at_noreplace(int from_dir, const std::string& from, int to_dir,
                                    const std::string& to) {
    if (::syscall(SYS_renameat2, from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) !=
        0) {
        return errno_code();
    }
    return {};
}

// The rename above for a folder of ours without write permission moving to another folder
// (the kernel wants write permission on a folder to re-parent it): lent for the rename.
std::error_code rename_own_at_noreplace(int from_dir, const std::string& from, int to_dir,
                                        const std::string& to) {
    std::error_code code = rename_at_noreplace(from_dir, from, to_dir, to);
    if (code != std::errc::permission_denied) {
        return code;
    }
    Fd item(::openat(from_dir, from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!item || ::fstat(item.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & S_IWUSR) != 0 || ::fchmod(item.get(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        return code;
    }
    code = rename_at_noreplace(from_dir, from, to_dir, to);
    ::fchmod(item.get(), st.st_mode & 07777); // the descriptor follows the folder
    return code;
}

// Renames the entry `from` of `from_dir` to the first free candidate of `name` in the folder
// `to_dir` (shown as `folder`); returns the name it got.
Result<std::string> place_under_free_name(int from_dir, const std::string& from, int to_dir,
                                          const Path& folder, const std::string& name) {
    const NameParts parts = name_parts(name);
    for (unsigned n = 1; n <= 9999; ++n) {
        const std::string candidate = candidate_name(parts, n);
        struct stat st {};
        if (::fstatat(to_dir, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;
        }
        if (errno != ENOENT) {
            return std::unexpected(io_error(errno_code()));
        }
        const std::error_code code = rename_own_at_noreplace(from_dir, from, to_dir, candidate);
        if (!code) {
            return candidate;
        }
        if (code != std::errc::file_exists) {
            return std::unexpected(io_error(code));
        }
    }
    return std::unexpected(
        message_error(ErrorKind::NamesExhausted, "files-destination-names-exhausted",
                      {{"name", morv_base::lossy_utf8(name)}, {"path", display(folder)}}));
}

// Removes our own working entry `name` of `dir` (a whole tree for a folder), never following
// a link; says so when that fails.
void remove_own_entry(int dir, const Path& folder, const std::string& name, std::string_view what) {
    if (!own_entry(dir, name)) {
        return;
    }
    if (auto code = morv_base::remove_tree_at(dir, name.c_str(), true)) {
        warn(what, folder / name, system_text(code));
    }
}

void left_alone(const Path& path, std::string_view why, RecoveryReport& report) {
    warn("working item of an interrupted Files transfer left alone", path, why);
    ++report.kept;
}

// Opens a folder named by a record, to read it (or, once confirmed, to touch its working
// entries of the record's tag).
Fd open_folder(const Path& folder) {
    if (folder.empty() || morv_base::has_nul(folder.native())) {
        return Fd();
    }
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Whether the folder `source_dir` holds the source side's record of this very transfer: ours,
// whole and equal to the staging's own record.
bool source_side_confirms(int source_dir, const Record& record, const Tag& tag) {
    const auto other =
        journal::read_record(source_dir, journal::working_name(WorkingKind::Record, tag).c_str());
    return other && journal::encode_record(*other) == journal::encode_record(record);
}

// Finishes or undoes the transfer staged in the entry of `dest_dir` (the folder `dest`) named
// for `tag`. With `only_confirmed` (called from the source side) nothing happens unless the
// copy is complete and its record confirmed by the source side.
void recover_staging(int dest_dir, const Path& dest, const Tag& tag, bool only_confirmed,
                     RecoveryReport& report) {
    const std::string name = journal::working_name(WorkingKind::Staging, tag);
    Fd dir(::openat(dest_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
        if (only_confirmed) {
            return;
        }
        // The copy never completed; the source was not touched yet.
        dir.reset();
        remove_own_entry(dest_dir, dest, name,
                         "incomplete copy of an interrupted Files transfer could not be removed");
        warn("incomplete copy of an interrupted Files transfer removed", dest / name, gone(tag));
        ++report.removed;
        return;
    }
    const std::string source_name = morv_base::last_component(record->source.native());
    if (!plain_name(source_name) || morv_base::last_component(record->staging.native()) != name) {
        left_alone(dest / name, "its record names another transfer", report);
        return;
    }
    // The source side of a move, confirmed by its own record; only then are its working
    // entries ever touched from here.
    Fd source_dir;
    bool confirmed = false;
    if (record->move) {
        source_dir = open_folder(journal::source_folder(*record));
        confirmed = source_dir && source_side_confirms(source_dir.get(), *record, tag);
    }
    if (only_confirmed && !confirmed) {
        return;
    }
    const std::string set_aside = journal::working_name(WorkingKind::SetAside, tag);
    const std::string discard = journal::working_name(WorkingKind::Discard, tag);
    const bool has_payload = own_entry(dir.get(), journal::kPayloadName).has_value();
    bool place = has_payload;
    if (has_payload && record->move) {
        struct stat source {};
        const bool intact =
            source_dir &&
            ::fstatat(source_dir.get(), source_name.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
            source.st_dev == record->dev && source.st_ino == record->ino;
        if (intact) {
            place = false; // the move had not touched its source yet, or it was put back
        } else if (confirmed) {
            // Claim a source set aside whole: only one of this and a restore of it can
            // happen. Without anything to claim it was removed already.
            (void)rename_at_noreplace(source_dir.get(), set_aside, source_dir.get(), discard);
            if (own_entry(source_dir.get(), set_aside)) {
                left_alone(dest / name, "its source is set aside and could not be claimed", report);
                return;
            }
        }
    }
    if (place) {
        auto placed =
            place_under_free_name(dir.get(), journal::kPayloadName, dest_dir, dest, source_name);
        if (!placed) {
            warn("interrupted Files transfer kept in staging", dest / name / journal::kPayloadName,
                 placed.error().text);
            ++report.kept;
            return;
        }
        if (record->folder) {
            if (Fd top(::openat(dest_dir, placed->c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                top) {
                // Permission bits only: a record could be planted, and no record may make
                // a folder setuid, setgid or sticky.
                (void)::fchmod(top.get(), record->mode & 0777);
            }
        }
        warn("interrupted Files transfer finished: its copy was placed", dest / *placed, gone(tag));
        ++report.placed;
    } else if (has_payload) {
        warn("interrupted Files move undone: its source is in place", record->source, gone(tag));
        ++report.removed;
    }
    if (confirmed) {
        const Path source_folder = journal::source_folder(*record);
        remove_own_entry(source_dir.get(), source_folder, discard,
                         "source of an interrupted Files move could not be removed");
        (void)::unlinkat(source_dir.get(), journal::working_name(WorkingKind::Record, tag).c_str(),
                         0);
    }
    dir.reset();
    remove_own_entry(dest_dir, dest, name,
                     "staging of an interrupted Files transfer could not be removed");
}

// The source side of a transfer found in the folder `dir` (`folder`), once its staging (when
// it was here too) had its turn.
void recover_source_side(int dir, const Path& folder, const Tag& tag, RecoveryReport& report) {
    const std::string record_name = journal::working_name(WorkingKind::Record, tag);
    const std::string set_aside = journal::working_name(WorkingKind::SetAside, tag);
    const std::string discard = journal::working_name(WorkingKind::Discard, tag);
    const bool has_set_aside = own_entry(dir, set_aside).has_value();
    const bool has_discard = own_entry(dir, discard).has_value();
    const bool has_record = own_entry(dir, record_name).has_value();
    if (!has_set_aside && !has_discard && !has_record) {
        return; // nothing left here
    }
    // A move still at work holds its record locked (a process of another pid namespace looks
    // gone from here).
    Fd lock(::openat(dir, record_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    std::optional<Record> record = journal::read_record(dir, record_name.c_str());
    const std::string source_name =
        record ? morv_base::last_component(record->source.native()) : std::string();
    if (record && !plain_name(source_name)) {
        left_alone(folder / record_name, "its record names no item", report);
        return;
    }
    // A source set aside whole goes back under its name, here and nowhere else; the staging
    // side then finds it in place and drops its copy.
    if (has_set_aside && record) {
        auto restored = place_under_free_name(dir, set_aside, dir, folder, source_name);
        if (!restored) {
            warn("source of an interrupted Files move kept aside", folder / set_aside,
                 restored.error().text);
            ++report.kept;
            return;
        }
        warn("interrupted Files move undone: its source was put back", folder / *restored,
             gone(tag));
        ++report.restored;
        (void)::unlinkat(dir, record_name.c_str(), 0);
        return;
    }
    if (record) {
        // The source is partly removed or gone (or was never touched): the staged copy's own
        // side decides, when it confirms this record.
        const Path staging_folder = morv_base::parent_path(record->staging);
        if (morv_base::last_component(record->staging.native()) ==
            journal::working_name(WorkingKind::Staging, tag)) {
            if (Fd dest = open_folder(staging_folder); dest) {
                recover_staging(dest.get(), staging_folder, tag, true, report);
            }
        }
        if (!own_entry(dir, record_name) && !own_entry(dir, discard)) {
            return; // it finished or undid the move
        }
    }
    if (has_set_aside || has_discard) {
        // Without its record the name is unknown; while its copy is out of reach a partly
        // removed source is the only data left. Either way it is kept, and said so.
        warn("source of an interrupted Files move kept aside",
             folder / (has_set_aside ? set_aside : discard),
             record ? "its copy is out of reach at " + display(record->staging)
                    : "its record is missing");
        ++report.kept;
        return;
    }
    (void)::unlinkat(dir, record_name.c_str(), 0);
    ++report.removed;
}

} // namespace

bool is_transfer_working_name(std::string_view name) {
    return name.starts_with(journal::kWorkingPrefix);
}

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
    for (const auto& [name, type] : names) {
        auto working = journal::parse_working_name(name);
        if (!working) {
            continue;
        }
        const auto st = own_entry(dir.get(), name);
        if (!st) {
            continue; // another user's, or gone
        }
        // Only a folder can be a staging, only a file a record; a set-aside source may be
        // anything (a link included), and is only ever renamed, never followed.
        const bool fits = working->kind == WorkingKind::Staging  ? S_ISDIR(st->st_mode)
                          : working->kind == WorkingKind::Record ? S_ISREG(st->st_mode)
                                                                 : true;
        if (!fits) {
            if (!journal::process_alive(working->tag)) {
                left_alone(folder / name, "not the kind of item its name says", report);
            }
            continue;
        }
        Found& entry = found[working->tag.text()];
        entry.tag = working->tag;
        if (working->kind == WorkingKind::Staging) {
            entry.staging = true;
        } else {
            entry.source_side = true;
        }
    }
    for (const auto& [text, entry] : found) {
        if (journal::process_alive(entry.tag)) {
            continue;
        }
        if (entry.staging) {
            recover_staging(dir.get(), folder, entry.tag, false, report);
        }
        if (entry.source_side) {
            recover_source_side(dir.get(), folder, entry.tag, report);
        }
    }
    return report;
}

} // namespace file_explorer::fileops

#pragma once
// Items that look like an interrupted transfer's working items but were made by someone else
// (an archive, a download, a collaborator): records that name a victim folder elsewhere, and
// stagings and set-aside sources that are links to it. Recovery must never remove anything
// of the victim, whatever these name.
#include "fileops/transfer_journal.hpp"
#include "fileops_test_util.hpp"

#include <sys/wait.h>

namespace forged_test {

namespace fs = std::filesystem;
namespace journal = file_explorer::fileops::journal;
using fileops_test::Path;

// A pid that no longer runs: a child that has been reaped.
inline pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

inline journal::Tag tag_of(pid_t pid, int n) {
    char random[40];
    std::snprintf(random, sizeof random, "00000000-0000-4000-8000-%012d", n);
    return journal::Tag{pid, 0, random};
}

inline std::string record_bytes(const Path& source, const Path& staging, bool move = true) {
    journal::Record record;
    record.move = move;
    record.source = source;
    record.staging = staging;
    record.dev = 1;
    record.ino = 1;
    record.mode = 0755;
    record.folder = true;
    return journal::encode_record(record);
}

// One file or folder (a name ending in '/') of the forged set, relative to the folder it
// lands in.
struct ForgedEntry {
    std::string name;
    std::string bytes;
};

// The victim: a folder beside the drop folder, with a folder of its own that carries a
// working name (as if the victim's owner had one).
struct Victim {
    Path parent;
    Path documents() const { return parent / "Documents"; }
    Path working_named(const journal::Tag& tag) const {
        return parent / journal::working_name(journal::WorkingKind::Staging, tag);
    }
};

inline void make_victim(const Victim& victim, const journal::Tag& named_tag) {
    fs::create_directories(victim.documents() / "sub");
    fileops_test::write_file(victim.documents() / "a.txt", "alpha");
    fileops_test::write_file(victim.documents() / "sub" / "b.txt", "beta");
    fs::create_directories(victim.working_named(named_tag));
    fileops_test::write_file(victim.working_named(named_tag) / "keep.txt", "kept");
}

// What the victim holds, to compare before and after.
inline std::string victim_state(const Victim& victim, const journal::Tag& named_tag) {
    return fileops_test::tree_listing(victim.documents()) + "|" +
           fileops_test::tree_listing(victim.working_named(named_tag));
}

// Forged files and folders for a drop folder that will be at `drop`, by a process `pid`
// that no longer runs; `named_tag` is the tag of the victim's working-named folder.
inline std::vector<ForgedEntry> forged_entries(const Path& drop, const Victim& victim, pid_t pid,
                                               const journal::Tag& named_tag) {
    using journal::WorkingKind;
    auto name = [&](WorkingKind kind, int n) {
        return journal::working_name(kind, tag_of(pid, n));
    };
    const Path documents = victim.documents();
    return {
        // A record beside its "source" that names the victim as its staging.
        {name(WorkingKind::Record, 1), record_bytes(drop / "x", documents)},
        // A record whose source and staging both lie in the victim.
        {name(WorkingKind::Record, 2),
         record_bytes(documents / "a.txt", victim.parent / name(WorkingKind::Staging, 2))},
        // A complete-looking staging whose record names the victim as its staging.
        {name(WorkingKind::Staging, 3) + "/", ""},
        {name(WorkingKind::Staging, 3) + "/ready", record_bytes(documents / "a.txt", documents)},
        {name(WorkingKind::Staging, 3) + "/payload", "forged 3"},
        // A staging with a fitting name whose record names the victim's file as the source.
        {name(WorkingKind::Staging, 4) + "/", ""},
        {name(WorkingKind::Staging, 4) + "/ready",
         record_bytes(documents / "a.txt", drop / name(WorkingKind::Staging, 4))},
        {name(WorkingKind::Staging, 4) + "/payload", "forged 4"},
        // A partly removed "source" whose record points at the victim's working-named folder
        // as its staging (that folder has no ready mark: an incomplete copy, were it ours).
        {journal::working_name(WorkingKind::Discard, named_tag) + "/", ""},
        {journal::working_name(WorkingKind::Record, named_tag),
         record_bytes(drop / "z", victim.working_named(named_tag))},
    };
}

// Writes the forged entries into `folder`, and, where the file system allows, links with
// working names to the victim.
inline void forge_into(const Path& folder, const std::vector<ForgedEntry>& entries,
                       const Victim& victim, pid_t pid) {
    for (const auto& entry : entries) {
        if (entry.name.ends_with('/')) {
            fs::create_directories(folder / entry.name.substr(0, entry.name.size() - 1));
        } else {
            fileops_test::write_file(folder / entry.name, entry.bytes);
        }
    }
    using journal::WorkingKind;
    const Path documents = victim.documents();
    // A "staging" and a "set-aside source" that are links to the victim.
    ::symlink(documents.c_str(),
              (folder / journal::working_name(WorkingKind::Staging, tag_of(pid, 5))).c_str());
    ::symlink(documents.c_str(),
              (folder / journal::working_name(WorkingKind::SetAside, tag_of(pid, 6))).c_str());
    fileops_test::write_file(folder / journal::working_name(WorkingKind::Record, tag_of(pid, 6)),
                             record_bytes(folder / "back", documents));
    ::symlink(documents.c_str(),
              (folder / journal::working_name(WorkingKind::Discard, tag_of(pid, 7))).c_str());
    fileops_test::write_file(folder / journal::working_name(WorkingKind::Record, tag_of(pid, 7)),
                             record_bytes(folder / "y", documents));
}

} // namespace forged_test

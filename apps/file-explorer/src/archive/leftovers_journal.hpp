#pragma once
// What this program wrote down about the working items of its archive operations (the ZIP
// writer's partial file, extraction's temporary folder), so that a leftover of a process that
// died can be told from a user's own item of the same shape: a name proves nothing, a download
// or a user can make ".thesis.2023-1.part". Each item is recorded when it is created, with its
// device and inode and the creating process's pid and start time, and the record is dropped
// when the item is published or cleaned up.
//
// The records live in the user's state folder ($XDG_STATE_HOME, else ~/.local/state), in a
// folder of our own that nobody else may enter (0700, not a link), one small file per item
// named by its device and inode. Each is written to a fresh name and renamed into place, and
// read without blocking, as a regular file only, up to a cap. When the journal cannot be
// used, nothing is recorded and so nothing is ever swept: a leftover then stays.
#include "archive/leftovers.hpp"

#include <morv_base/unique_fd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace file_explorer::archive::journal {

struct WorkingRecord {
    LeftoverKind kind = LeftoverKind::ZipPart;
    dev_t dev = 0;
    ino_t ino = 0;
    pid_t pid = 0;
    uint64_t start = 0; // the creator's start time in clock ticks after boot
    std::string name;   // the item's entry name in its folder
    bool operator==(const WorkingRecord&) const = default;
};

// The record's file contents, and back; none for anything that is not a whole record.
std::string encode(const WorkingRecord& record);
std::optional<WorkingRecord> decode(std::string_view bytes);

// Whether the process that made a record is gone: no process with its pid, or one with that
// pid that started at another time. When that cannot be known, it is taken as running.
bool creator_gone(const WorkingRecord& record);

// The journal folder when it exists and is private (nothing is created); empty otherwise.
morv_base::UniqueFd open_existing();

// The record of the item with this identity, when the journal `journal` holds one.
std::optional<WorkingRecord> find(int journal, dev_t dev, ino_t ino);

// Drops the record of the item with this identity (nothing when there is none).
void forget(int journal, dev_t dev, ino_t ino);

// The record of one working item this process created, dropped when the owner goes away
// (after the item was published or removed). Empty when the journal could not be written.
class RecordedItem {
public:
    RecordedItem() = default;
    // Records the item `name` (already created, of identity dev/ino) as this process's own.
    RecordedItem(LeftoverKind kind, dev_t dev, ino_t ino, std::string_view name);
    RecordedItem(RecordedItem&& other) noexcept;
    RecordedItem& operator=(RecordedItem&& other) noexcept;
    RecordedItem(const RecordedItem&) = delete;
    RecordedItem& operator=(const RecordedItem&) = delete;
    ~RecordedItem();

    bool recorded() const { return static_cast<bool>(journal_); }
    void drop();

private:
    morv_base::UniqueFd journal_; // the journal it was written to, while it is recorded
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Called right after an item was recorded (tests stop a writer there; none by default).
void set_recorded_hook(std::function<void()> hook);

} // namespace file_explorer::archive::journal

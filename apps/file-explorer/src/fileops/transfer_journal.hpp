#pragma once
// What a transfer leaves on disk for its own recovery. A transfer that goes through staging
// works under hidden names that carry a tag of the process doing it (its pid and start time,
// and a random part), so a later transfer can tell working items of a process that no longer
// runs from those of one still at work. The staging folder holds a record once its copy is
// complete, and a move leaves the same record beside its source before it sets the source
// aside, so either side alone knows where the other half is:
//
//   destination/.morv-transfer-<tag>/payload      the copy (complete once `ready` exists)
//   destination/.morv-transfer-<tag>/ready        the record
//   source folder/.morv-transfer-record-<tag>     the record again (moves)
//   source folder/.morv-transfer-source-<tag>     the source, set aside whole
//   source folder/.morv-transfer-discard-<tag>    the set-aside source while it is removed
//
// The phase hook lets tests stop a transfer at each of these steps.
#include "fileops/internal.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace file_explorer::fileops::journal {

// The process part of working names.
struct Tag {
    pid_t pid = 0;
    uint64_t start = 0; // the process's start time in clock ticks after boot; 0 if unknown
    std::string random; // a version 4 UUID, lower case
    std::string text() const;
};

// A tag of this process with a fresh random part.
Tag fresh_tag();
std::optional<Tag> parse_tag(std::string_view text);
// Whether the process that made the tag still runs (a reused pid with another start time
// does not count). When that cannot be known, the answer is yes: nothing is touched.
bool process_alive(const Tag& tag);

enum class WorkingKind { Staging, SetAside, Discard, Record };

struct WorkingName {
    WorkingKind kind = WorkingKind::Staging;
    Tag tag;
};

inline constexpr std::string_view kWorkingPrefix = ".morv-transfer-";

std::string working_name(WorkingKind kind, const Tag& tag);
// The kind and tag of a working name; none for any other name (older working names without
// a tag included).
std::optional<WorkingName> parse_working_name(std::string_view name);

// One staged transfer: enough to finish it or undo it without the process that began it.
struct Record {
    bool move = false;
    Path source;   // absolute
    Path staging;  // absolute
    dev_t dev = 0; // the source's identity when the transfer began
    ino_t ino = 0;
    mode_t mode = 0; // the source's permission bits (a folder's are applied after placement)
    bool folder = false;
};

std::string encode_record(const Record& record);
std::optional<Record> decode_record(std::string_view bytes);
// Writes the record as the new file `name` of the folder `dir` (never over an existing one).
std::error_code write_record(int dir, const char* name, const Record& record);
// The record in the file `name` of the folder `dir`, when it is there, ours and whole.
std::optional<Record> read_record(int dir, const char* name);

inline constexpr const char* kReadyName = "ready";
inline constexpr const char* kPayloadName = "payload";

// The source folder's working paths of a record's transfer.
Path source_folder(const Record& record);
Path source_side(const Record& record, WorkingKind kind, const Tag& tag);

// Steps of a staged transfer at which tests stop it.
enum class Phase {
    Copied,        // the copy and its record are complete in staging
    Recorded,      // a move's record is beside its source
    SetAside,      // the source is set aside whole
    Discarding,    // the set-aside source is being removed
    SourceRemoved, // the source is gone, the copy not yet placed
    Placed,        // the copy is in place, working items not yet removed
};
using PhaseHook = std::function<void(Phase)>;
// Installs a hook called at each phase (tests only; none by default).
void set_phase_hook(PhaseHook hook);
void reached(Phase phase);

} // namespace file_explorer::fileops::journal

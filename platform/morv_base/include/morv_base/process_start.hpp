#pragma once
// When a process started, to tell it apart from a later process that was given the same pid:
// working items and records name their creator by pid and start time.
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace morv_base {

// Field 22 of /proc/<pid>/stat (clock ticks after boot); none when no such process runs or
// the field cannot be read.
std::optional<uint64_t> process_start_time(pid_t pid);

// This process's start time, read once per process (a forked child reads its own); 0 when it
// cannot be read.
uint64_t own_start_time();

// Whether the process that was given `pid` at `start` (0: not known) still runs. A later process
// holding the same pid does not count; where no start time can be read, only the system's "no
// such process" says it is gone.
bool process_running(pid_t pid, uint64_t start);

} // namespace morv_base

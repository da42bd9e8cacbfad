#pragma once
// Putting back what an interrupted transfer left hidden. A copy or move killed half-way (a
// crash, a power cut) leaves its complete copy in hidden staging, or its source set aside
// under a hidden name; without this the user sees the items vanish. The next transfer into
// or out of a folder, and start-up for the start folder, look for such working items of
// processes that no longer run and finish or undo each transfer: a complete staged copy is
// placed under a free name (never replacing anything), a source set aside whole is put back
// under its name, and what is left over is removed. Each outcome is logged.
#include "fileops/fileops.hpp"

#include <cstddef>

namespace file_explorer::fileops {

struct RecoveryReport {
    size_t placed = 0;   // staged copies put in place
    size_t restored = 0; // set-aside sources put back
    size_t removed = 0;  // working items dropped (incomplete copies, moves that never began)
    size_t kept = 0;     // left as they are, with a warning (out of reach, or no free name)
    bool operator==(const RecoveryReport&) const = default;
};

// Recovers the working items of dead processes found directly in `folder`. Items of other
// users and of running processes are never touched.
RecoveryReport recover_interrupted_transfers(const Path& folder);

} // namespace file_explorer::fileops

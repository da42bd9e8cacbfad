#pragma once
// Putting back what an interrupted transfer left hidden. A copy or move killed half-way (a
// crash, a power cut) leaves its complete copy in hidden staging, or its source set aside
// under a hidden name; without this the user sees the items vanish. The next transfer into
// or out of a folder, and a listing of a folder that holds a working name, look for such
// working items of processes that no longer run and finish or undo each transfer: a complete
// staged copy is placed under a free name (never replacing anything), a source set aside
// whole is put back under its name, and what is left over is removed. Each outcome is
// logged. Only entries of the folder itself with the exact working names of one transfer,
// ours and not links, are ever touched; what a record names elsewhere is touched only when
// that side's own record confirms it.
#include "fileops/fileops.hpp"

#include <cstddef>
#include <string_view>

namespace file_explorer::fileops {

struct RecoveryReport {
    size_t placed = 0;   // staged copies put in place
    size_t restored = 0; // set-aside sources put back
    size_t removed = 0;  // working items dropped (incomplete copies, moves that never began)
    size_t kept = 0;     // left as they are, with a warning (out of reach, or no free name)
    bool operator==(const RecoveryReport&) const = default;
};

// Whether a name in a listing may be a transfer's working item (a prefix test, nothing read).
bool is_transfer_working_name(std::string_view name);

// Recovers the working items of dead processes found directly in `folder`. Items of other
// users and of running processes are never touched.
RecoveryReport recover_interrupted_transfers(const Path& folder);

} // namespace file_explorer::fileops

#pragma once
// The copy routines behind copy_tree, shared by transfers and trash restores.
#include "fileops/internal.hpp"

#include <sys/types.h>

namespace file_explorer::fileops::detail {

// What one copy learnt about the file systems involved, so a failing fast path is tried once.
struct CopyContext {
    bool try_clone = true;
    bool try_copy_range = true;
};

// The top folder of a copy whose permission bits wait until it is in its final place.
struct DeferredMode {
    Fd fd;
    mode_t mode = 0;
};

// Copies the entry `name` of the folder `src_dir` to the new entry `dst_name` of `dst_dir`.
// With `deferred`, a folder's own mode is not applied but handed back.
std::error_code copy_entry(int src_dir, const char* name, int dst_dir, const char* dst_name,
                           CopyContext& context, DeferredMode* deferred);
// The same by paths (the parents are opened once).
std::error_code copy_path(const Path& source, const Path& target, CopyContext& context,
                          DeferredMode* deferred);
// Applies a deferred mode to the folder wherever it now is.
std::error_code apply_deferred(DeferredMode& deferred);

} // namespace file_explorer::fileops::detail

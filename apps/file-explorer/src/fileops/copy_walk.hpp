#pragma once
// The copy of one file, link or folder tree through directory handles, without recursion:
// a folder tree of any depth is walked with a heap stack of open folders, so a deep tree
// ends in a clear error (the descriptor limit) rather than overflowing the stack. Files keep
// their holes and every item keeps its modification time; folders get their times and modes
// after their contents are in.
#include "fileops/copy.hpp"

#include <sys/stat.h>

namespace file_explorer::fileops::detail {

// Copies the entry `name` of `src_dir` to the new entry `dst_name` of `dst_dir` (see
// copy_entry).
std::error_code copy_walk(int src_dir, const char* name, int dst_dir, const char* dst_name,
                          CopyContext& context, DeferredMode* deferred);

// Copies the contents of the regular file `in` (described by `st`) into the empty file
// `out`: a clone where the file system offers one, else only the data ranges, leaving the
// holes of a sparse file as holes, and the file's full size at the end.
std::error_code copy_file_data(int in, int out, const struct stat& st, CopyContext& context);

} // namespace file_explorer::fileops::detail

#pragma once
// Asking every mounted volume about its trash without waiting on one that does not answer: a
// FUSE or network mount whose server is gone blocks any look at it in the kernel, and nothing
// can wake the thread that looked. Each volume is asked on a thread of its own; the caller
// waits until a deadline and goes on without the volumes that have not answered (named in the
// log). A volume still not answering a former question is skipped at once.
#include "fileops/trash_folder.hpp"
#include "fileops/trash_volumes.hpp"

#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::fileops {

// The look at a volume's top folder that finds whether the volume answers (none: stat(2)).
// Tests put a function in place that blocks, as a FUSE or network mount whose server is gone
// does; the trash then leaves that volume out after the deadline.
using VolumeStat = std::function<int(const Path& top, struct stat* st)>;
void set_volume_stat(VolumeStat stat);

} // namespace file_explorer::fileops

namespace file_explorer::fileops::detail {

// What a volume's trash holds for the user, found by looking at the volume's top.
using VolumeQuestion = std::function<std::vector<TrashFolder>(const Path& top)>;

// How long the caller waits for the volumes' answers.
inline constexpr std::chrono::milliseconds kVolumeDeadline{1000};

// The answers of the volumes, in their order; an unanswering volume gives none.
std::vector<std::vector<TrashFolder>> ask_volumes(const std::vector<Mount>& volumes,
                                                  const VolumeQuestion& question,
                                                  std::chrono::milliseconds deadline);

// Looks at a volume's top folder as the question's first step; a test may put a function in
// place of stat(2) that blocks as an unanswering server does.
int stat_volume_top(const Path& top, struct stat* st);

} // namespace file_explorer::fileops::detail

#pragma once
// What archive operations leave behind when their process dies: the ZIP writer's hidden
// partial file (".Report.zip.4242-0.part") and extraction's hidden temporary folder
// (".Photos.extracting-4242-0"), both beside their target and named with the pid of the
// process at work. Such an item is removed when its folder is next listed or written, so a
// crash does not keep gigabytes hidden for ever. A name proves nothing (a user or a download
// can make ".thesis.2023-1.part"), so the name only picks the candidates: an item is removed
// only when the journal of working items (leftovers_journal.hpp) says this program made it,
// it still is that item (device and inode), it is ours, of the kind its name says, not a link,
// not held (a writer holds its item locked while it works, which also covers a process of
// another pid namespace that looks gone from here), and the process that made it is gone (no
// process with its pid and start time). Each removal is logged.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace file_explorer::archive {

enum class LeftoverKind { ZipPart, Extraction };

struct LeftoverName {
    LeftoverKind kind = LeftoverKind::ZipPart;
    pid_t pid = 0;
};

// The kind and pid of an archive working name; none for any other name. Nothing is read.
std::optional<LeftoverName> parse_leftover_name(std::string_view name);

// The working name of an operation on `target` (the entry name it will publish) for this
// process and number. When the target is too long for a name of at most `name_max` bytes with
// the working parts around it, it is cut (at a character boundary) and followed by a digest
// of the whole target, which keeps the working names of different targets apart.
std::string working_name(LeftoverKind kind, std::string_view target, pid_t pid, unsigned number,
                         size_t name_max);

// The longest entry name the file system of `folder` accepts.
size_t max_name_bytes(const std::filesystem::path& folder);

// Removes the recorded working items of processes that no longer run from `folder`; returns
// how many.
size_t remove_dead_archive_leftovers(const std::filesystem::path& folder);

} // namespace file_explorer::archive

#pragma once
// What archive operations leave behind when their process dies: the ZIP writer's hidden
// partial file (".Report.zip.4242-0.part") and extraction's hidden temporary folder
// (".Photos.extracting-4242-0"), both beside their target and named with the pid of the
// process at work. Such an item of a process that no longer runs is removed when its folder
// is next listed or written, so a crash does not keep gigabytes hidden for ever. Only exact
// working names are touched, only when the item is ours, of the kind its name says, not a
// link, and not held (a writer holds its item locked while it works, which also covers a
// process of another pid namespace that looks gone from here). Each removal is logged.
#include <cstddef>
#include <filesystem>
#include <optional>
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

// Removes the working items of processes that no longer run from `folder`; returns how many.
size_t remove_dead_archive_leftovers(const std::filesystem::path& folder);

} // namespace file_explorer::archive

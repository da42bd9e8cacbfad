#pragma once
// Hooks for the end-to-end tests and the benchmarks, which can't read the window's state. When
// the environment variable MORV_FILES_FOLDER_TRACE names a file, every folder the window loads
// is appended to it as one line. When MORV_FILES_LISTING_TRACE names a file, every listing the
// window puts on screen (a load or a changed re-listing) is appended as one line: the wall
// clock in seconds, the entry count and the folder. When MORV_FILES_COMPLETION_TRACE names a
// file, every set of path completions handed to the path bar is appended as one line: the wall
// clock, the seconds since the text they complete was typed, and how many there are. Without
// the variables nothing is written.
#include <chrono>
#include <cstddef>
#include <filesystem>

namespace file_explorer::folder {

void trace_current_folder(const std::filesystem::path& folder);
void trace_listing(const std::filesystem::path& folder, size_t count);
void trace_completion(std::chrono::steady_clock::duration waited, size_t count);

} // namespace file_explorer::folder

#pragma once
// A test hook for the end-to-end tests, which can't read the window's state: when the
// environment variable MORV_FILES_FOLDER_TRACE names a file, every folder the window lists is
// appended to it as one line. Without the variable nothing is written.
#include <filesystem>

namespace file_explorer {

void trace_current_folder(const std::filesystem::path& folder);

} // namespace file_explorer

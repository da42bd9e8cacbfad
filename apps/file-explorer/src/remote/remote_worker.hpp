#pragma once
// The remote file operation: one WebDAV operation of an account, run on a worker thread,
// whose outcome the root widget applies when it polls. A download is written beside the
// current folder's other files under a hidden working name and appears under its own name in
// one rename that never replaces anything, so a failed or refused download leaves nothing
// behind and an existing local file is never overwritten.
#include "jobs/outcomes.hpp"
#include "remote/dav_client.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

// Runs the operation named by `arguments` ([operation, account id, ...]) for the account:
// "browse", "create-folder" (relative path), "download" (href), "rename" (href, new name) or
// "delete" (href). Downloads go into `current_folder`.
jobs::RemoteDavOutcome remote_dav_worker(const std::string& account_id,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& current_folder,
                                         const DavEnvironment& env);
jobs::RemoteDavOutcome remote_dav_worker(const std::string& account_id,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& current_folder);

// The local name of a downloaded href: its last path segment, percent-decoded when that
// gives UTF-8 text. InvalidResponse when there is no usable name (an href ending in "/",
// ".", "..").
std::expected<std::string, jobs::DavError> download_name(std::string_view href);

// Writes the bytes as a new file `name` in `folder`. Changed when the name is taken (before
// or during the write), Failed on a write error; nothing is left behind on failure.
std::expected<std::filesystem::path, jobs::DavError>
save_download(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

} // namespace file_explorer::remote

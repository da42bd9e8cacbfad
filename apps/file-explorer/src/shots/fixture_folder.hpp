#pragma once
// Where screenshot scenarios build their demonstration folders: a private folder of the user
// (mode 0700, owned by the user, checked not to be a symbolic link), never a fixed name in the
// shared temporary folder, where another user could plant links for us to follow. Files are
// created exclusively without following links, and attributes set on the files themselves.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace file_explorer::shots {

// The user's private base folder: $XDG_RUNTIME_DIR/morv-files-shots when the runtime folder is
// usable, else morv-files-shots-<uid> in the temporary folder. Made when missing; refused when
// it is a link, not a folder, not ours, or open to others.
std::expected<std::filesystem::path, std::string> private_base_folder();

// A fresh, empty folder `name` inside the private base folder (its old contents removed).
std::expected<std::filesystem::path, std::string> fresh_fixture_folder(std::string_view name);

// The path `name` inside the private base folder, with whatever stood there removed.
std::expected<std::filesystem::path, std::string> fresh_fixture_path(std::string_view name);

// Creates `path` with these bytes; fails when anything already stands there.
std::expected<void, std::string> create_fixture_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

// Sets a user attribute on the item itself, never on a link's target. A file system without
// user attributes is not an error: the picture just shows no state.
void set_fixture_attribute(const std::filesystem::path& path, const char* name,
                           std::string_view value);

} // namespace file_explorer::shots

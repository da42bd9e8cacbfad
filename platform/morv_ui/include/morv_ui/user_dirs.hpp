#pragma once
// The user's standard folders (Desktop, Documents, Downloads, Music, Pictures, Videos,
// Templates, Public) from $XDG_CONFIG_HOME/user-dirs.dirs, their classification, and the
// system folders (home, configuration) with the toolkit's home override.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morv_ui {

// Folder classes that classify answers.
enum class FolderClass : uint8_t {
    Home = 0,  // the home folder itself
    Other = 1, // Desktop, Templates, Public: standard folders without a place icon
    Music = 2,
    Downloads = 3,
    Videos = 4,
    Pictures = 5,
    Documents = 6,
    HomeAlias = 7, // a standard folder set to the home folder (the desktop's way to disable it)
};

struct UserPlace {
    FolderClass folder_class = FolderClass::Other;
    std::string label; // English name ("Documents")
    std::filesystem::path path;
    bool operator==(const UserPlace&) const = default;
};

class UserDirs {
public:
    UserDirs() = default;
    // Folders given directly (tests): the home folder and the entries by XDG key name
    // ("DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "VIDEOS", "TEMPLATES",
    // "PUBLICSHARE").
    UserDirs(std::filesystem::path home,
             std::vector<std::pair<std::string, std::filesystem::path>> entries);

    // Reads the home folder ($HOME, else the password database) and
    // $XDG_CONFIG_HOME/user-dirs.dirs ($HOME/.config when unset); a missing or unreadable
    // file gives no standard folders.
    static UserDirs from_system();
    // Parses the text of a user-dirs.dirs file against a home folder.
    static UserDirs parse(const std::filesystem::path& home, std::string_view text);

    const std::optional<std::filesystem::path>& home() const { return home_; }
    // The class of a path equal to the home folder or to one of the standard folders
    // (compared by whole components, after removing "." components and a trailing slash);
    // none otherwise.
    std::optional<FolderClass> classify(const std::filesystem::path& path) const;
    // The standard content folders that exist, in the toolkit's order: Desktop, Documents,
    // Downloads, Music, Pictures, Videos.
    std::vector<UserPlace> content_places() const;
    // Every configured standard folder (existing or not) in file order.
    const std::vector<UserPlace>& all_places() const { return places_; }
    std::optional<std::filesystem::path> templates_dir() const;

private:
    std::optional<std::filesystem::path> home_;
    std::vector<UserPlace> places_;
};

namespace sysdirs {

// The home folder override the toolkit uses instead of $HOME when one was set (by the
// launcher or tests); none otherwise.
std::optional<std::filesystem::path> user_home_override();
void set_user_home_override(std::optional<std::filesystem::path> home);
// $HOME, else the password database's entry; none when neither gives an absolute path.
std::optional<std::filesystem::path> home_dir();
// $XDG_CONFIG_HOME when absolute, else home/.config.
std::optional<std::filesystem::path> config_dir();

} // namespace sysdirs

namespace diag {

// One line on the diagnostics channel (standard error, or the sink set below). Line breaks
// inside the text are replaced so one call always writes one line.
void write_line(std::string_view text);
// Tests: capture lines instead (nullptr restores standard error).
void set_sink(void (*sink)(std::string_view line, void* user), void* user);

} // namespace diag

} // namespace morv_ui

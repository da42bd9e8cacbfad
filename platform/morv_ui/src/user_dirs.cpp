// The user's standard folders, the system folders and the diagnostics channel.
#include <morv_ui/user_dirs.hpp>

#include <morv_base/path_components.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>

namespace morv_ui {

namespace fs = std::filesystem;

namespace {

// One recognised user-dirs key: the name between "XDG_" and "_DIR", the class that classify
// reports, and the label that content_places and templates_dir match against.
struct KeyInfo {
    std::string_view key;
    FolderClass cls;
    std::string_view label;
};

// The only keys accepted; any other key is dropped by both the constructor and parse. DESKTOP,
// TEMPLATES and PUBLICSHARE all classify as Other.
constexpr std::array<KeyInfo, 8> kKeys = {{
    {"DESKTOP", FolderClass::Other, "Desktop"},
    {"DOCUMENTS", FolderClass::Documents, "Documents"},
    {"DOWNLOAD", FolderClass::Downloads, "Downloads"},
    {"MUSIC", FolderClass::Music, "Music"},
    {"PICTURES", FolderClass::Pictures, "Pictures"},
    {"VIDEOS", FolderClass::Videos, "Videos"},
    {"TEMPLATES", FolderClass::Other, "Templates"},
    {"PUBLICSHARE", FolderClass::Other, "Public"},
}};

// Exact, case-sensitive linear search. Returns a pointer into kKeys, which lives for the whole
// program, or null for an unknown key.
const KeyInfo* key_info(std::string_view key) {
    for (const auto& k : kKeys) {
        if (k.key == key) {
            return &k;
        }
    }
    return nullptr;
}

// Lexically normal form for comparisons: "." components and a trailing slash removed.
fs::path normal(const fs::path& p) {
    fs::path out;
    for (const auto& part : p) {
        const std::string s = part.string();
        // Path iteration yields an empty element for a trailing slash, so "/home/u/./Docs/"
        // becomes "/home/u/Docs". ".." parts are kept, so two paths that differ only through ".."
        // still compare unequal.
        if (s.empty() || s == ".") {
            continue;
        }
        out /= part;
    }
    return out;
}

// The value of a user-dirs.dirs line: "$HOME/Documents" or "/abs/path", quoted; backslash
// escapes the next character. None for anything else.
std::optional<fs::path> parse_value(std::string_view v, const fs::path& home) {
    // The value must start with a quote and have at least one more character. An unterminated
    // value such as "\"$HOME/x" fails later through the closed check.
    if (v.size() < 2 || v.front() != '"') {
        return std::nullopt;
    }
    std::string text;
    bool closed = false;
    for (size_t i = 1; i < v.size(); ++i) {
        const char c = v[i];
        // A backslash that is the last character is not an escape. It is kept as it stands, and
        // the string then counts as unterminated.
        if (c == '\\' && i + 1 < v.size()) {
            text.push_back(v[++i]);
            continue;
        }
        if (c == '"') {
            closed = true;
            // Anything after the closing quote, such as a trailing comment, is ignored.
            break;
        }
        text.push_back(c);
    }
    if (!closed) {
        return std::nullopt;
    }
    if (text.rfind("$HOME", 0) == 0) {
        std::string rest = text.substr(5);
        if (!rest.empty() && rest.front() != '/') {
            return std::nullopt; // "$HOMEX" is not the home folder
        }
        // Leading slashes are stripped so that "$HOME//Music" becomes home / "Music". Appending an
        // absolute "/Music" would replace home entirely.
        while (!rest.empty() && rest.front() == '/') {
            rest.erase(0, 1);
        }
        // "$HOME" or "$HOME/" alone names the home folder itself, which content_places treats as a
        // disabled entry.
        return rest.empty() ? home : home / rest;
    }
    if (!text.empty() && text.front() == '/') {
        return fs::path(text);
    }
    // Relative paths and other variables such as "$XDG_X/..." are rejected.
    return std::nullopt;
}

} // namespace

// Entries keep their given order. Unlike parse, this keeps every entry for a repeated key; unknown
// keys are skipped.
UserDirs::UserDirs(fs::path home, std::vector<std::pair<std::string, fs::path>> entries)
    : home_(std::move(home)) {
    for (auto& [key, path] : entries) {
        if (const KeyInfo* k = key_info(key)) {
            places_.push_back({k->cls, std::string(k->label), path});
        }
    }
}

// Lines are trimmed only at the start. A key must be written as XDG_<KEY>_DIR immediately followed
// by "=", because a space before "=" stays in the name and fails the "_DIR" test. A space after
// "=" fails parse_value's quote test.
UserDirs UserDirs::parse(const fs::path& home, std::string_view text) {
    UserDirs d;
    d.home_ = home;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        std::string_view l(line);
        l.remove_prefix(start);
        if (!l.starts_with("XDG_")) {
            continue;
        }
        const size_t eq = l.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        // For "XDG_MUSIC_DIR=..." eq is 13, so name is the 9 characters "MUSIC_DIR" before "_DIR"
        // is removed.
        std::string_view name = l.substr(4, eq - 4);
        if (!name.ends_with("_DIR")) {
            continue;
        }
        name.remove_suffix(4);
        const KeyInfo* k = key_info(name);
        if (!k) {
            continue;
        }
        auto value = parse_value(l.substr(eq + 1), home);
        if (!value) {
            continue;
        }
        // A later line for the same key replaces the earlier one.
        std::erase_if(d.places_, [&](const UserPlace& p) { return p.label == k->label; });
        // The replacing entry goes to the end of places_, so list order follows the last
        // occurrence of each key.
        d.places_.push_back({k->cls, std::string(k->label), *value});
    }
    return d;
}

// Home comes from the override first, then HOME or the password database. With no home the result
// is completely empty. With no config folder or no readable file the result has the home but no
// places.
UserDirs UserDirs::from_system() {
    auto home = sysdirs::user_home_override();
    if (!home) {
        home = sysdirs::home_dir();
    }
    if (!home) {
        return UserDirs{};
    }
    auto config = sysdirs::config_dir();
    if (!config) {
        UserDirs d;
        d.home_ = *home;
        return d;
    }
    // The file is a handful of lines; anything beyond 64 KiB is not a user-dirs file.
    constexpr size_t kUserDirsCap = 65536;
    const fs::path file = *config / "user-dirs.dirs";
    auto text = morv_base::read_small_file(file, kUserDirsCap, morv_base::FinalLink::Follow);
    if (!text) {
        // A missing file is normal and stays silent; any other read failure is reported on the
        // diagnostics channel.
        if (text.error().kind != morv_base::SmallFileError::Kind::Missing) {
            diag::write_line("morv_ui: user-dirs.dirs not read, default folders used: " +
                             morv_base::lossy_utf8(file.native()) + ": " + text.error().text());
        }
        UserDirs d;
        d.home_ = *home;
        return d;
    }
    return parse(*home, *text);
}

// Both sides are compared in normalised form, so "/home/u/" matches a home of "/home/u". Home
// itself wins over every place, a place equal to home gives HomeAlias, and otherwise the first
// matching place in list order decides.
std::optional<FolderClass> UserDirs::classify(const fs::path& path) const {
    const fs::path p = normal(path);
    // A path made only of "." parts or empty elements has no class.
    if (p.empty()) {
        return std::nullopt;
    }
    const std::optional<fs::path> h = home_ ? std::optional(normal(*home_)) : std::nullopt;
    if (h && p == *h) {
        return FolderClass::Home;
    }
    for (const auto& place : places_) {
        if (normal(place.path) == p) {
            if (h && normal(place.path) == *h) {
                return FolderClass::HomeAlias;
            }
            return place.folder_class;
        }
    }
    return std::nullopt;
}

// The output follows kOrder rather than file order, so Templates and Public never appear. Entries
// set to home are skipped, as are paths that are not directories right now. The error_code
// overload turns filesystem errors into a skip instead of an exception. Repeated entries kept by
// the constructor all appear.
std::vector<UserPlace> UserDirs::content_places() const {
    static constexpr std::string_view kOrder[] = {"Desktop", "Documents", "Downloads",
                                                  "Music",   "Pictures",  "Videos"};
    std::vector<UserPlace> out;
    const std::optional<fs::path> h = home_ ? std::optional(normal(*home_)) : std::nullopt;
    for (std::string_view label : kOrder) {
        for (const auto& place : places_) {
            if (place.label != label) {
                continue;
            }
            if (h && normal(place.path) == *h) {
                continue; // disabled: set to the home folder
            }
            std::error_code ec;
            if (fs::is_directory(place.path, ec)) {
                out.push_back(place);
            }
        }
    }
    return out;
}

// Returns the first Templates entry as stored; it is not checked for existence or compared with
// home.
std::optional<fs::path> UserDirs::templates_dir() const {
    for (const auto& place : places_) {
        if (place.label == "Templates") {
            return place.path;
        }
    }
    return std::nullopt;
}

namespace sysdirs {

namespace {
// Guards g_override, which set_user_home_override writes and user_home_override reads from any
// thread.
std::mutex g_override_mutex;
std::optional<fs::path> g_override;

// Only absolute values count; unset, empty or relative values yield none.
std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') {
        return fs::path(v);
    }
    return std::nullopt;
}
} // namespace

// An explicit override beats MORV_HOME. Unlike HOME, MORV_HOME is not required to be absolute,
// only non-empty.
std::optional<fs::path> user_home_override() {
    {
        std::lock_guard lock(g_override_mutex);
        if (g_override) {
            return g_override;
        }
    }
    // Sandboxed sessions name their home folder in MORV_HOME.
    const char* value = std::getenv("MORV_HOME");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
}

void set_user_home_override(std::optional<fs::path> home) {
    std::lock_guard lock(g_override_mutex);
    g_override = std::move(home);
}

// HOME comes first, then the password entry of the real user ID. getpwuid_r fills the caller's 16
// KiB buffer, and an entry that does not fit makes the call fail, which yields none.
std::optional<fs::path> home_dir() {
    if (auto h = absolute_env("HOME")) {
        return h;
    }
    struct passwd pw {};
    struct passwd* result = nullptr;
    std::array<char, 16384> buf{};
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/') {
        return fs::path(result->pw_dir);
    }
    return std::nullopt;
}

// A relative XDG_CONFIG_HOME is ignored and falls back to "<home>/.config".
std::optional<fs::path> config_dir() {
    if (auto c = absolute_env("XDG_CONFIG_HOME")) {
        return c;
    }
    if (auto h = home_dir()) {
        return *h / ".config";
    }
    return std::nullopt;
}

} // namespace sysdirs

namespace diag {

namespace {
std::mutex g_diag_mutex;
// The sink and its user pointer change together under g_diag_mutex. When the sink is null, lines
// go to stderr.
void (*g_sink)(std::string_view, void*) = nullptr;
void* g_user = nullptr;
} // namespace

// Each call produces exactly one line, because CR and LF become spaces: "a\nb" is sent as "a b".
// The sink runs with g_diag_mutex held, so it must not call write_line or set_sink.
void write_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::lock_guard lock(g_diag_mutex);
    if (g_sink) {
        g_sink(line, g_user);
        return;
    }
    // Only the stderr path appends the newline; a sink receives the line without one.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Passing a null sink restores output to stderr.
void set_sink(void (*sink)(std::string_view line, void* user), void* user) {
    std::lock_guard lock(g_diag_mutex);
    g_sink = sink;
    g_user = user;
}

} // namespace diag

} // namespace morv_ui

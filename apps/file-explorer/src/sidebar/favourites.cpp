// Favourites: the file's reading and writing rules and the list operations.
#include "sidebar/favourites.hpp"

#include "i18n/i18n.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>

namespace file_explorer::sidebar {

namespace {

// The same six characters the C locale treats as space, tested without `isspace`, so the result
// does not depend on the locale.
bool is_trimmed_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Trims both ends; text of only white space becomes empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_trimmed_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_trimmed_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The bytes a list takes in the file with one more path.
size_t serialized_size_with(const std::vector<Favourite>& list, const std::filesystem::path& path) {
    // Matches `serialize`: each existing path plus one newline, and the new path last with none.
    // For "/a" and "/bb" with new "/c": 2 + (2+1) + (3+1) = 9, the length of "/a\n/bb\n/c".
    size_t size = path.native().size();
    for (const auto& f : list) {
        size += f.path.native().size() + 1;
    }
    return size;
}

// The label, home flag and kind come from `favorite_for_path`, and the path is kept as given.
Favourite make_favourite(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& home,
                         const morv_ui::UserDirs& dirs) {
    FavouriteLook look = favorite_for_path(path, home, dirs);
    return Favourite{std::move(look.label), path, look.home, look.kind};
}

} // namespace

// Maps each place kind to its icon code; the final return covers a value outside the enumerators.
uint8_t place_icon_code(PlaceKind kind) {
    switch (kind) {
    case PlaceKind::Home:
        return 0x1B;
    case PlaceKind::Music:
        return 0x17;
    case PlaceKind::Downloads:
        // The folder with a downward arrow: the cloud picture is the "online only" badge of
        // the file view and would not read as a folder here.
        return 0x68;
    case PlaceKind::Pictures:
        return 0x21;
    case PlaceKind::Videos:
        return 0x22;
    case PlaceKind::Documents:
        return 0x23;
    case PlaceKind::Other:
        return 0x1E;
    }
    return 0x1E;
}

// Both Home and HomeAlias folders show as Home; any value outside the enumerators becomes Other.
PlaceKind place_kind_for_class(morv_ui::FolderClass folder_class) {
    using morv_ui::FolderClass;
    switch (folder_class) {
    case FolderClass::Home:
    case FolderClass::HomeAlias:
        return PlaceKind::Home;
    case FolderClass::Other:
        return PlaceKind::Other;
    case FolderClass::Music:
        return PlaceKind::Music;
    case FolderClass::Downloads:
        return PlaceKind::Downloads;
    case FolderClass::Videos:
        return PlaceKind::Videos;
    case FolderClass::Pictures:
        return PlaceKind::Pictures;
    case FolderClass::Documents:
        return PlaceKind::Documents;
    }
    return PlaceKind::Other;
}

// A path equal to home, or one that `dirs` classifies as a home folder, gets the translated home
// label and the home flag. Any other path is labelled by its last component made into valid UTF-8
// lossily, or by the whole path when that component is empty.
FavouriteLook favorite_for_path(const std::filesystem::path& path,
                                const std::optional<std::filesystem::path>& home,
                                const morv_ui::UserDirs& dirs) {
    auto home_look = [] {
        return FavouriteLook{i18n::message("files-place-home"), true, PlaceKind::Home};
    };
    if (home && morv_base::same_path(path, *home)) {
        return home_look();
    }
    PlaceKind kind = PlaceKind::Other;
    // A path that `dirs` does not classify stays Other.
    if (auto folder_class = dirs.classify(path)) {
        kind = place_kind_for_class(*folder_class);
        if (kind == PlaceKind::Home) {
            return home_look();
        }
    }
    std::string last = morv_base::last_component(path.native());
    std::string label = morv_base::lossy_utf8(last.empty() ? path.native() : last);
    return FavouriteLook{std::move(label), false, kind};
}

// What a path needs so that save and then parse give it back unchanged. It must start with '/'. It
// must have no leading or trailing white space (parse trims lines) and no newline (lines split at
// it). It must have no NUL (parse drops such lines) and be valid UTF-8.
bool favourite_path_round_trips(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    return !bytes.empty() && bytes.front() == '/' && trim(bytes).size() == bytes.size() &&
           bytes.find('\n') == std::string::npos && !morv_base::has_nul(bytes) &&
           morv_base::is_valid_utf8(bytes);
}

namespace favorites {

// Home comes first, then each content place in the order `dirs` gives them, with its kind mapped
// from its folder class.
std::vector<Favourite> default_places(const std::filesystem::path& home,
                                      const morv_ui::UserDirs& dirs) {
    std::vector<Favourite> list;
    list.push_back(Favourite{i18n::message("files-place-home"), home, true, PlaceKind::Home});
    for (const auto& place : dirs.content_places()) {
        list.push_back(
            Favourite{place.label, place.path, false, place_kind_for_class(place.folder_class)});
    }
    return list;
}

// Splits at '\n', so the trim removes a "\r" before it. Blank lines and lines with a NUL are
// skipped, and duplicate lines stay separate entries. Gives none when no line is left, so `load`
// falls back to the defaults.
std::optional<std::vector<Favourite>> parse(std::string_view text,
                                            const std::optional<std::filesystem::path>& home,
                                            const morv_ui::UserDirs& dirs) {
    std::vector<Favourite> list;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line has no newline after it; npos empties the text and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A line that is not UTF-8 came from another writer; its bytes are kept as they are,
        // so saving the list never loses or changes it.
        if (!line.empty() && !morv_base::has_nul(line)) {
            list.push_back(make_favourite(std::filesystem::path(std::string(line)), home, dirs));
        }
    }
    if (list.empty()) {
        return std::nullopt;
    }
    return list;
}

// A missing file gives the defaults with no error. Any other read failure gives the defaults plus
// the error text. A file with no usable line gives the defaults silently.
Loaded load(const std::filesystem::path& config, const std::filesystem::path& home,
            const morv_ui::UserDirs& dirs) {
    // A regular file (not a link, not a pipe) of bounded size.
    auto text =
        morv_base::read_small_file(config / kFileName, kMaxFileBytes, morv_base::FinalLink::Refuse);
    if (text) {
        if (auto list = parse(*text, home, dirs)) {
            return Loaded{std::move(*list), std::nullopt};
        }
        return Loaded{default_places(home, dirs), std::nullopt};
    }
    if (text.error().kind == morv_base::SmallFileError::Kind::Missing) {
        return Loaded{default_places(home, dirs), std::nullopt};
    }
    return Loaded{default_places(home, dirs), text.error().text()};
}

// Paths joined by single newlines with no trailing one; an empty list gives an empty text.
std::string serialize(const std::vector<Favourite>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            text.push_back('\n');
        }
        text += list[i].path.native();
    }
    return text;
}

std::expected<void, std::string> save(const std::filesystem::path& config,
                                      const std::vector<Favourite>& list) {
    std::string text = serialize(list);
    // Measured on the serialized text, the same measure `add` applies through
    // `serialized_size_with`.
    if (text.size() > kMaxFileBytes) {
        return std::unexpected(i18n::message("files-favourites-too-large"));
    }
    return atomic_file::write(config / kFileName, text);
}

// Returns true when the path is added and false when a `same_path` entry already exists. That
// check comes first, so a duplicate is never refused. The result is unexpected when the path would
// not round-trip, or when it would push the file past `kMaxFileBytes`.
std::expected<bool, FavouriteRefusal> add(std::vector<Favourite>& list,
                                          const std::filesystem::path& path,
                                          const std::optional<std::filesystem::path>& home,
                                          const morv_ui::UserDirs& dirs) {
    const bool present = std::any_of(list.begin(), list.end(), [&](const Favourite& f) {
        return morv_base::same_path(f.path, path);
    });
    if (present) {
        return false;
    }
    if (!favourite_path_round_trips(path)) {
        return std::unexpected(FavouriteRefusal::UnsupportedPath);
    }
    if (serialized_size_with(list, path) > kMaxFileBytes) {
        return std::unexpected(FavouriteRefusal::ListFull);
    }
    list.push_back(make_favourite(path, home, dirs));
    return true;
}

// Removes every entry equal by `same_path`, duplicates included, and returns whether any was
// removed.
bool remove(std::vector<Favourite>& list, const std::filesystem::path& path) {
    const size_t before = list.size();
    std::erase_if(list, [&](const Favourite& f) { return morv_base::same_path(f.path, path); });
    return list.size() != before;
}

// Indices out of range, or equal to each other, leave the list as it is. The item is erased before
// it is inserted, so it ends at index `to`: [A,B,C,D] moved from 0 to 2 gives [B,C,A,D].
void move_item(std::vector<Favourite>& list, size_t from, size_t to) {
    if (from >= list.size() || to >= list.size() || from == to) {
        return;
    }
    Favourite moved = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

} // namespace favorites

} // namespace file_explorer::sidebar

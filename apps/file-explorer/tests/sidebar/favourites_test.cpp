// Favourites: the file's reading rules (trimmed lines, defaults when missing or empty), the
// atomic write, labels and kinds from the user's standard folders, add, remove and move, the
// refusal of paths that cannot survive the file, and the places catalog published from them.
#include "i18n/i18n.hpp"
#include "sidebar/favourites.hpp"
#include "sidebar/places_catalog.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace file_explorer;
using file_explorer::sidebar::build_places_catalog;
using file_explorer::sidebar::favorite_for_path;
using file_explorer::sidebar::Favourite;
using file_explorer::sidebar::FavouriteLook;
using file_explorer::sidebar::FavouriteRefusal;
using file_explorer::sidebar::local_resource_key;
using file_explorer::sidebar::place_address;
using file_explorer::sidebar::place_icon_code;
using file_explorer::sidebar::place_kind_for_class;
using file_explorer::sidebar::place_open_binding;
using file_explorer::sidebar::place_resource_for;
using file_explorer::sidebar::PlaceKind;
using file_explorer::sidebar::PlacesSearchProvider;
using file_explorer::sidebar::publish_places;
using file_explorer::sidebar::published_place;
using test_support::TempDir;

namespace {

// Each Fixture owns its own TempDir, so every loop case below starts from an empty tree. The
// config folder is never created here, which means load first sees no favourites file at all.
struct Fixture {
    TempDir tmp;
    std::filesystem::path home = tmp / "home";
    std::filesystem::path config = tmp / "config";
    morv_ui::UserDirs dirs;

    Fixture() {
        for (const char* name : {"Documents", "Music", "Pictures", "Downloads"}) {
            std::filesystem::create_directories(home / name);
        }
        // DESKTOP points at home itself, so the defaults test can check that such an entry is left
        // out. The map also lists DOWNLOAD third, which shows that the default order does not
        // follow this map.
        dirs = morv_ui::UserDirs(home, {{"DOCUMENTS", home / "Documents"},
                                        {"MUSIC", home / "Music"},
                                        {"PICTURES", home / "Pictures"},
                                        {"DOWNLOAD", home / "Downloads"},
                                        {"DESKTOP", home}});
    }
    // Returns only the list. Tests that need the unreadable flag call favorites::load directly.
    std::vector<Favourite> load() const { return favorites::load(config, home, dirs).list; }
    // Projects a list onto its paths, so comparisons ignore labels and kinds.
    std::vector<std::filesystem::path> paths(const std::vector<Favourite>& list) const {
        std::vector<std::filesystem::path> out;
        for (const auto& f : list) {
            out.push_back(f.path);
        }
        return out;
    }
};

} // namespace

// Home comes first, then Documents, Downloads, Music and Pictures. That is not the order given to
// UserDirs (Documents, Music, Pictures, Download), and the DESKTOP entry equal to home does not
// add a sixth place.
TEST(Favourites, DefaultsAreHomeThenTheContentFoldersInTheToolkitsOrder) {
    Fixture f;
    const auto list = favorites::default_places(f.home, f.dirs);
    ASSERT_EQ(list.size(), 5u); // the desktop set to home is left out by the toolkit
    EXPECT_EQ(list[0],
              (Favourite{i18n::message("files-place-home"), f.home, true, PlaceKind::Home}));
    EXPECT_EQ(f.paths(list), (std::vector<std::filesystem::path>{
                                 f.home, f.home / "Documents", f.home / "Downloads",
                                 f.home / "Music", f.home / "Pictures"}));
    EXPECT_EQ(list[1].kind, PlaceKind::Documents);
    EXPECT_EQ(list[2].kind, PlaceKind::Downloads);
    EXPECT_FALSE(list[1].home);
}

// Each case runs in a fresh Fixture. "{H}" in the text is replaced by that fixture's home path,
// which is only known at run time.
TEST(Favourites, LoadFallsBackToDefaultsAndTrimsLines) {
    struct Case {
        const char* what;
        std::optional<std::string> file; // none: no file at all
        std::vector<std::string> want;   // below home; empty: the defaults
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, {}},
        {"empty file", "", {}},
        {"blank lines only", "\n  \n\t\n", {}},
        {"trimmed lines in file order", "  {H}/b  \n\n{H}/a\r\n", {"b", "a"}},
        {"missing folder and a repeat are kept", "{H}/gone\n{H}/gone", {"gone", "gone"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.file) {
            std::string text = *c.file;
            // Replaces every occurrence, not only the first, so one case can name home on several
            // lines.
            for (size_t at; (at = text.find("{H}")) != std::string::npos;) {
                text.replace(at, 3, f.home.native());
            }
            test_support::write_file(f.config / "favorites", text);
        }
        std::vector<std::filesystem::path> want;
        for (const auto& name : c.want) {
            want.push_back(f.home / name);
        }
        // An empty want means the expected result is the default places.
        if (want.empty()) {
            want = f.paths(favorites::default_places(f.home, f.dirs));
        }
        EXPECT_EQ(f.paths(f.load()), want) << c.what;
        // A missing or empty file may be written: nothing in it would be lost.
        EXPECT_FALSE(favorites::load(f.config, f.home, f.dirs).unreadable) << c.what;
    }
}

// Three files are tried in turn in one fixture, each removed before the next is made. The symlink,
// the FIFO and a file whose path holds a byte that is not valid UTF-8 on its own.
TEST(Favourites, LoadRefusesLinksAndPipesAndKeepsBytesThatAreNotUtf8) {
    Fixture f;
    const auto defaults = f.paths(favorites::default_places(f.home, f.dirs));
    std::filesystem::create_directories(f.config);
    test_support::write_file(f.tmp / "elsewhere", f.home.native() + "/x");
    // The link's target is a well-formed favourites file, yet the defaults come back. The refusal
    // comes from the file being a link, not from its contents, and the unreadable flag keeps a
    // later save from replacing it.
    std::filesystem::create_symlink(f.tmp / "elsewhere", f.config / "favorites");
    EXPECT_EQ(f.paths(f.load()), defaults);
    EXPECT_TRUE(favorites::load(f.config, f.home, f.dirs).unreadable); // never saved over

    std::filesystem::remove(f.config / "favorites");
    // With no writer on the FIFO, a plain blocking read would hang this test. So the assertion
    // below also checks that load does not wait.
    ASSERT_EQ(::mkfifo((f.config / "favorites").c_str(), 0600), 0);
    EXPECT_EQ(f.paths(f.load()), defaults); // returns at once instead of waiting for a writer
    EXPECT_TRUE(favorites::load(f.config, f.home, f.dirs).unreadable);

    std::filesystem::remove(f.config / "favorites");
    // The path ends in the single byte 0xE9. Load keeps it byte for byte and serialize reproduces
    // it exactly.
    const std::string odd = f.home.native() + "/caf\xE9";
    test_support::write_file(f.config / "favorites", odd);
    const auto list = f.load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path.native(), odd);
    EXPECT_EQ(favorites::serialize(list), odd); // written back unchanged
}

// FavouriteLook holds a label, a home flag and a kind. Home with a trailing slash still counts as
// home, a non-standard folder takes its last component as label with kind Other, and "/" is
// labelled "/".
TEST(Favourites, LabelsAndKindsFollowTheStandardFolders) {
    Fixture f;
    struct Case {
        std::filesystem::path path;
        FavouriteLook want;
    };
    const std::string home_label = i18n::message("files-place-home");
    const std::vector<Case> cases = {
        {f.home, {home_label, true, PlaceKind::Home}},
        {f.home.native() + "/", {home_label, true, PlaceKind::Home}},
        {f.home / "Music", {"Music", false, PlaceKind::Music}},
        {f.home / "Pictures", {"Pictures", false, PlaceKind::Pictures}},
        {f.home / "Projects", {"Projects", false, PlaceKind::Other}},
        {"/", {"/", false, PlaceKind::Other}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(favorite_for_path(c.path, f.home, f.dirs), c.want) << c.path;
    }
    // Without a home folder nothing is labelled as home.
    EXPECT_EQ(favorite_for_path("/", std::nullopt, f.dirs).home, false);
}

// The icon codes are pinned as raw numbers. In the class table, both Home and HomeAlias map to
// PlaceKind::Home, and Videos is mapped even though the fixture makes no Videos folder.
TEST(Favourites, PlaceKindsMapToFolderIconsWithEmblems) {
    EXPECT_EQ(place_icon_code(PlaceKind::Home), 0x1B);
    EXPECT_EQ(place_icon_code(PlaceKind::Music), 0x17);
    EXPECT_EQ(place_icon_code(PlaceKind::Downloads), 0x68);
    EXPECT_EQ(place_icon_code(PlaceKind::Pictures), 0x21);
    EXPECT_EQ(place_icon_code(PlaceKind::Videos), 0x22);
    EXPECT_EQ(place_icon_code(PlaceKind::Documents), 0x23);
    EXPECT_EQ(place_icon_code(PlaceKind::Other), 0x1E);
    using morv_ui::FolderClass;
    const std::vector<std::pair<FolderClass, PlaceKind>> table = {
        {FolderClass::Home, PlaceKind::Home},
        {FolderClass::Other, PlaceKind::Other},
        {FolderClass::Music, PlaceKind::Music},
        {FolderClass::Downloads, PlaceKind::Downloads},
        {FolderClass::Videos, PlaceKind::Videos},
        {FolderClass::Pictures, PlaceKind::Pictures},
        {FolderClass::Documents, PlaceKind::Documents},
        {FolderClass::HomeAlias, PlaceKind::Home},
    };
    // The class is printed as an int, so a failing row of the table can be told apart.
    for (auto [cls, kind] : table) {
        EXPECT_EQ(place_kind_for_class(cls), kind) << static_cast<int>(cls);
    }
}

// add yields true for a new entry and false for a path already present, or a FavouriteRefusal in
// place of a value. Home and home with a trailing slash count as the same path.
TEST(Favourites, AddKeepsOneEntryPerPathAndRefusesPathsTheFileCannotHold) {
    Fixture f;
    std::vector<Favourite> list;
    EXPECT_EQ(favorites::add(list, f.home, f.home, f.dirs), true);
    EXPECT_EQ(favorites::add(list, f.home.native() + "/", f.home, f.dirs), false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].label, i18n::message("files-place-home"));
    EXPECT_EQ(list[0].kind, PlaceKind::Home);

    // Each of these would not come back from the file unchanged or cannot be placed in it. A
    // newline splits the entry into two lines, the stray 0xE9 byte is refused here even though
    // load keeps such bytes, a trailing space is trimmed away on reading, and relative or empty
    // paths are refused too.
    for (const std::string& bad :
         {f.home.native() + "/two\nlines", f.home.native() + "/caf\xE9",
          f.home.native() + "/trailing ", std::string("relative/x"), std::string()}) {
        auto added = favorites::add(list, bad, f.home, f.dirs);
        ASSERT_FALSE(added.has_value()) << bad;
        EXPECT_EQ(added.error(), FavouriteRefusal::UnsupportedPath);
    }
    EXPECT_EQ(list.size(), 1u);
    // Every path the list accepts comes back from the file as it was.
    ASSERT_EQ(favorites::add(list, f.home / " inner space ok", f.home, f.dirs), true);
    // parse returns an optional-like list, and the round trip must give back the same paths in the
    // same order.
    const auto again = favorites::parse(favorites::serialize(list), f.home, f.dirs);
    ASSERT_TRUE(again);
    EXPECT_EQ(f.paths(*again), f.paths(list));
}

TEST(Favourites, RemoveAndMove) {
    Fixture f;
    std::vector<Favourite> list;
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(favorites::add(list, f.home / name, f.home, f.dirs).value());
    }
    struct Case {
        size_t from, to;
        std::vector<std::string> want;
    };
    // move_item takes the entry out at from and puts it in at to. For example, {0,2} turns a,b,c
    // into b,c,a. An index equal to the size (3) on either side leaves the list as it was.
    const std::vector<Case> moves = {
        {0, 2, {"b", "c", "a"}}, {2, 0, {"c", "a", "b"}}, {1, 1, {"a", "b", "c"}},
        {0, 3, {"a", "b", "c"}}, {3, 0, {"a", "b", "c"}},
    };
    for (const auto& c : moves) {
        // Works on a copy, so every case starts from a,b,c.
        auto moved = list;
        favorites::move_item(moved, c.from, c.to);
        std::vector<std::filesystem::path> want;
        for (const auto& name : c.want) {
            want.push_back(f.home / name);
        }
        EXPECT_EQ(f.paths(moved), want) << c.from << " -> " << c.to;
    }
    // remove reports whether an entry went. Removing it a second time finds nothing and returns
    // false.
    EXPECT_TRUE(favorites::remove(list, f.home / "b"));
    EXPECT_FALSE(favorites::remove(list, f.home / "b"));
    EXPECT_EQ(list.size(), 2u);
}

// Entries are joined with "\n" and there is no newline after the last one. The save into "nested"
// also creates that folder.
TEST(Favourites, SaveWritesOnePathPerLineAtomicallyAndAnEmptyListLoadsAsDefaults) {
    Fixture f;
    std::vector<Favourite> list;
    favorites::add(list, f.home / "a", f.home, f.dirs);
    favorites::add(list, f.home / "b", f.home, f.dirs);
    ASSERT_TRUE(favorites::save(f.config / "nested", list)); // creates the folder
    EXPECT_EQ(test_support::read_file(f.config / "nested" / "favorites"),
              (f.home / "a").native() + "\n" + (f.home / "b").native());
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(f.config / "nested")) {
        ++entries;
    }
    // Exactly one directory entry shows that the temporary file used for the atomic write was
    // renamed or removed.
    EXPECT_EQ(entries, 1u); // no temporary file left beside it

    // An empty list is written as an empty file. That file then loads as the defaults, so an
    // emptied list does not stay empty across starts.
    ASSERT_TRUE(favorites::save(f.config, {}));
    EXPECT_EQ(test_support::read_file(f.config / "favorites"), "");
    EXPECT_EQ(f.paths(f.load()), f.paths(favorites::default_places(f.home, f.dirs)));

    // A configuration path that is a file cannot hold the list: the error comes back.
    test_support::write_file(f.tmp / "plain");
    // The configuration path is a regular file here, so no favourites file can be made beneath it
    // and save returns false.
    EXPECT_FALSE(favorites::save(f.tmp / "plain", list));
}

// The writer never makes a file its own reader refuses: the list that would outgrow the cap
// is refused one path early, and a save of such a list leaves the file as it was.
TEST(Favourites, NeverWritesMoreThanTheReaderTakes) {
    Fixture f;
    // 250-character components make each path long, so the cap is reached after few entries.
    const std::string long_name(250, 'x');
    std::vector<Favourite> list;
    size_t bytes = 0;
    for (size_t i = 0;; ++i) {
        const auto path = f.home / long_name / long_name / std::to_string(i);
        // Mirrors serialize: a newline before every entry but the first. The first path adds only
        // its own length, and each later one adds 1 plus its length.
        const size_t grown = bytes + (list.empty() ? 0 : 1) + path.native().size();
        auto added = favorites::add(list, path, f.home, f.dirs);
        // The first refusal must be ListFull, and only at the path whose addition would pass
        // kMaxFileBytes. So add measures the serialized size of the list including the new path.
        if (!added) {
            EXPECT_EQ(added.error(), FavouriteRefusal::ListFull);
            EXPECT_GT(grown, favorites::kMaxFileBytes);
            break;
        }
        bytes = grown;
        ASSERT_LE(bytes, favorites::kMaxFileBytes);
    }
    // The tracked count matches serialize exactly, so the check in add and the writer agree.
    ASSERT_EQ(favorites::serialize(list).size(), bytes);
    ASSERT_TRUE(favorites::save(f.config, list));
    EXPECT_EQ(f.paths(f.load()), f.paths(list)); // the next start reads every one of them

    const std::string before = test_support::read_file(f.config / "favorites");
    // push_back skips add's check. save must then refuse the oversized list and leave the previous
    // file byte for byte.
    list.push_back(Favourite{"over", f.home / long_name, false, PlaceKind::Other});
    EXPECT_FALSE(favorites::save(f.config, list));
    EXPECT_EQ(test_support::read_file(f.config / "favorites"), before);
}

// Keys are always 32 characters, even for bytes that are not UTF-8. A trailing slash changes the
// key, so keys come from the raw text, not a normalized path.
TEST(PlacesCatalog, KeysAddressesAndTheEmptyPath) {
    EXPECT_EQ(local_resource_key(""), "905290743da0adeb69f3d61c909578a2");
    EXPECT_NE(local_resource_key("/a/b"), local_resource_key("/a/b/"));
    EXPECT_EQ(local_resource_key("/x\xFF").size(), 32u);
    // The address is "files.place:" followed by the same key local_resource_key returns.
    EXPECT_EQ(place_address(""), "files.place:905290743da0adeb69f3d61c909578a2");
    // The open binding pairs the place's address with the action name "open".
    EXPECT_EQ(place_open_binding("/a"), (morv_actions::ActionAddress{place_address("/a"), "open"}));
}

TEST(PlacesCatalog, PublishesOncePerRevisionAndDropsRemovedPlaces) {
    Fixture f;
    std::vector<Favourite> list;
    favorites::add(list, f.home / "Music", f.home, f.dirs);
    favorites::add(list, f.home / "a", f.home, f.dirs);
    // The provider is named with the files-a11y-places message and holds one entry per favourite.
    PlacesSearchProvider provider = build_places_catalog(list);
    EXPECT_EQ(provider.name, i18n::message("files-a11y-places"));
    EXPECT_EQ(provider.catalog.name(), provider.name);
    ASSERT_EQ(provider.catalog.stats().entries, 2u);
    // published_place finds an entry by its address. A removed place gives an empty result.
    const auto music = published_place(provider, place_address(f.home / "Music"));
    ASSERT_TRUE(music);
    EXPECT_EQ(music->entry.title, "Music");
    EXPECT_EQ(music->entry.category, provider.name);
    EXPECT_EQ(music->entry.icon, 0x17);
    EXPECT_EQ(music->entry.action_address(), place_open_binding(f.home / "Music"));
    EXPECT_EQ(music->entry.detail, (f.home / "Music").native());
    // The search text is the title and the full path joined by the 0x1F byte, then normalized.
    EXPECT_EQ(music->normalized,
              morv_ui::normalize_search_text("Music\x1F" + (f.home / "Music").native()));

    // Revision 0 is the one the build published. Publishing it again returns false and ignores the
    // empty list, so both entries stay.
    EXPECT_FALSE(publish_places(provider, 0, {})); // the same revision changes nothing
    EXPECT_EQ(provider.catalog.stats().entries, 2u);

    favorites::remove(list, f.home / "a");
    // A new revision republishes from the list, which drops the removed place's entry and its
    // resource.
    EXPECT_TRUE(publish_places(provider, 1, list));
    EXPECT_EQ(provider.catalog.stats().entries, 1u);
    EXPECT_FALSE(published_place(provider, place_address(f.home / "a")));
    EXPECT_FALSE(place_resource_for(provider, place_address(f.home / "a")));

    auto resource = place_resource_for(provider, place_address(f.home / "Music"));
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->kind, "files.place");
    EXPECT_EQ(resource->title, "Music");
    const morv_actions::ActionSpec* open = resource->find_action("open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title, "Open");
    EXPECT_EQ(open->operation_type, morv_actions::OperationType::ViewOrNavigation);
    EXPECT_EQ(open->action_id, "files.open");
    // The encoder ignores the extra argument. Its payload is the place's address in double quotes.
    auto encoded = (*open->encoder)(morv_actions::ActionArgs{}.set("extra", int64_t{1}));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->payload, "\"" + place_address(f.home / "Music") + "\"");
}

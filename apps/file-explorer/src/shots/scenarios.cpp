// The screenshot scenarios: their demonstration folders and their steps on the root widget.
#include "shots/scenarios.hpp"

#include "shots/demo_documents.hpp"
#include "shots/demo_picture.hpp"
#include "shots/fixture_folder.hpp"
#include "shots/zip_writer.hpp"

#include "app/files_app.hpp"
#include "folder/records.hpp"
#include "history/history_panel.hpp"
#include "remote/remote_accounts.hpp"
#include "remote/remote_session.hpp"
#include "views/file_view.hpp"

#include <morv_ui/event.hpp>

#include <algorithm>
#include <array>
#include <system_error>

namespace file_explorer::shots {
using folder::FileEntry;
using folder::kHistoryAttribute;
using folder::kSyncAttribute;
using folder::read_history_projection;
using history::history_panel;
using panels::HistoryPanelState;
using panels::ModalPanel;
using remote::RemoteAccountKind;
using remote::RemoteAccountRow;
using remote::RemoteAccountStatus;

namespace {

// Thumbnail bytes stored on an item by the synchronisation layer.
constexpr const char* kThumbAttribute = "user.morv.thumb";

// These are the names is_scenario accepts. Only sync, thumbnails, thumbnails-fs, history, archive
// and archive-menu build a fixture; the others only drive the widget through apply_before_layout
// and apply_after_first_frame.
constexpr std::array<std::string_view, 20> kNames = {
    "sync",         "thumbnails",     "thumbnails-fs", "history", "archive",
    "archive-menu", "grid",           "select",        "status",  "rename",
    "places",       "remote-account", "loading",       "error",   "undo-trash",
    "menu",         "context-menu",   "reorder",       "pindrag", "dropmove"};

// A view over the vector's bytes without copying. It is valid only while that vector lives, so it
// is used directly in the call that writes it.
std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Fixture files ignore their failures: a missing file only makes the picture poorer.
void put_file(const std::filesystem::path& path, std::string_view bytes) {
    (void)create_fixture_file(path, bytes);
}

// Six empty files, each tagged with a sync state through kSyncAttribute, plus one subfolder, give
// two files in each of the states local, projected and downloading.
std::expected<std::filesystem::path, std::string> sync_fixture() {
    struct Item {
        const char* name;
        const char* state;
    };
    static constexpr std::array<Item, 6> kItems = {{{"Design brief.md", "local"},
                                                    {"meeting-notes.txt", "local"},
                                                    {"Q3 budget.ods", "projected"},
                                                    {"architecture.pdf", "projected"},
                                                    {"launch-video.mp4", "downloading"},
                                                    {"dataset.parquet", "downloading"}}};
    auto folder = fresh_fixture_folder(kSyncFolder);
    if (!folder) {
        return folder;
    }
    for (const auto& item : kItems) {
        const auto path = *folder / item.name;
        // An empty view makes an empty file. The attribute is still attempted when the file could
        // not be made, and that failure is ignored as well.
        put_file(path, {});
        set_fixture_attribute(path, kSyncAttribute, item.state);
    }
    std::error_code ec;
    // A failure to make the subfolder is ignored through ec, like the file failures.
    std::filesystem::create_directory(*folder / "shared-assets", ec);
    return folder;
}

// Picture seeds 0 to 4 select each of the five picture kinds once, across both orientations and
// both encodings; the remaining files are empty or hold only a few bytes.
std::expected<std::filesystem::path, std::string> thumbnails_fixture() {
    auto folder = fresh_fixture_folder(kThumbnailsFolder);
    if (!folder) {
        return folder;
    }
    const auto& f = *folder;
    std::error_code ec;
    std::filesystem::create_directory(f / "Camera Roll", ec);
    using enum PictureEncoding;
    write_demo_picture(f / "sunset.png", 640, 480, 0, Png);
    write_demo_picture(f / "harbour.jpg", 640, 480, 1, Jpeg);
    write_demo_picture(f / "forest-path.png", 480, 640, 2, Png);
    write_demo_picture(f / "bloom.jpg", 600, 600, 3, Jpeg);
    write_demo_picture(f / "study.png", 720, 480, 4, Png);
    put_file(f / "Field guide.pdf", demo_pdf("Field Guide"));
    // The book is written only when both the cover and the archive encode; seed 3 makes the cover
    // the two-way blend.
    if (auto cover = encode_demo_picture(300, 440, 3)) {
        if (auto book = demo_epub("The Lantern-Keeper", *cover)) {
            put_file(f / "The Lantern-Keeper.epub", as_text(*book));
        }
    }
    for (const char* empty :
         {"launch-clip.mp4", "theme.mp3", "Report.docx", "Budget.xlsx", "Inter.ttf"}) {
        put_file(f / empty, {});
    }
    // Holds only the four-byte zip local-header signature, not a complete archive.
    put_file(f / "release.zip", std::string_view("PK\x03\x04", 4));
    put_file(f / "main.rs", "fn main() {}");
    put_file(f / "README.md", "# Readme");
    put_file(f / "config.json", "{}");
    return folder;
}

// Here the pictures are not in the files, which stay empty: a 112 by 84 PNG of the seed goes into
// kThumbAttribute, and items without a seed get only their sync state.
std::expected<std::filesystem::path, std::string> thumbnails_fs_fixture() {
    struct Item {
        const char* name;
        std::optional<uint32_t> seed;
        const char* state;
    };
    static const std::array<Item, 7> kItems = {{{"Sunset over bay.png", 0, "local"},
                                                {"Harbour.jpg", 1, "projected"},
                                                {"Trail map.pdf", 2, "projected"},
                                                {"Cover art.png", 3, "downloading"},
                                                {"Studio.jpg", 4, "local"},
                                                {"dataset.parquet", std::nullopt, "projected"},
                                                {"notes.md", std::nullopt, "local"}}};
    auto folder = fresh_fixture_folder(kThumbnailsFsFolder);
    if (!folder) {
        return folder;
    }
    for (const auto& item : kItems) {
        const auto path = *folder / item.name;
        put_file(path, {});
        if (item.seed) {
            if (auto png = encode_demo_picture(112, 84, *item.seed)) {
                set_fixture_attribute(path, kThumbAttribute, as_text(*png));
            }
        }
        set_fixture_attribute(path, kSyncAttribute, item.state);
    }
    return folder;
}

// The file carries both its text and the JSON history record in kHistoryAttribute;
// show_demo_history later parses the same JSON, so the panel and the attribute agree.
std::expected<std::filesystem::path, std::string> history_fixture() {
    auto folder = fresh_fixture_folder(kHistoryFolder);
    if (!folder) {
        return folder;
    }
    const auto path = *folder / kHistoryFileName;
    put_file(path, kHistoryFileText);
    set_fixture_attribute(path, kSyncAttribute, "local");
    set_fixture_attribute(path, kHistoryAttribute, demo_history_json());
    return folder;
}

// Unlike the folders, the archive is a single file made with fresh_fixture_path, and its zip and
// write errors are returned rather than ignored, as the fixture is that one file.
std::expected<std::filesystem::path, std::string> archive_fixture() {
    auto path = fresh_fixture_path(kArchiveFile);
    if (!path) {
        return path;
    }
    const std::vector<ZipEntry> entries = {
        {"Photos/Coast/IMG_2048.jpg", text_bytes("photo")},
        {"Photos/Coast/IMG_2051.jpg", text_bytes("photo")},
        {"Documents/Itinerary.pdf", text_bytes("document")},
        {"Documents/Packing list.txt", text_bytes("list")},
        {"Read me.txt", text_bytes("A trip archive")},
    };
    auto bytes = zip_bytes(entries);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (auto written = create_fixture_file(*path, as_text(*bytes)); !written) {
        return std::unexpected(written.error());
    }
    return path;
}

bool is_any(std::string_view name, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

} // namespace

bool is_scenario(std::string_view name) {
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// There are three outcomes: an error from a fixture builder, an empty optional for a scenario
// without a fixture, or the built path. archive and archive-menu share one fixture.
std::expected<std::optional<std::filesystem::path>, std::string>
build_scenario_fixture(std::string_view scenario) {
    std::expected<std::filesystem::path, std::string> built;
    if (scenario == "sync") {
        built = sync_fixture();
    } else if (scenario == "thumbnails") {
        built = thumbnails_fixture();
    } else if (scenario == "thumbnails-fs") {
        built = thumbnails_fs_fixture();
    } else if (scenario == "history") {
        built = history_fixture();
    } else if (scenario == "archive" || scenario == "archive-menu") {
        built = archive_fixture();
    } else {
        return std::optional<std::filesystem::path>{};
    }
    if (!built) {
        return std::unexpected(built.error());
    }
    return std::optional<std::filesystem::path>{std::move(*built)};
}

// Steps that must happen before the first layout; an unknown name does nothing. select picks
// indices 7 and 8, and rename picks index 3 before starting the rename.
void apply_before_layout(FileExplorerWidget& root, std::string_view s) {
    if (is_any(s, {"grid", "thumbnails", "thumbnails-fs"})) {
        root.run_command(cmd::SetViewMode{true});
    } else if (s == "select") {
        root.select_indices({7, 8});
        root.poke_status_bubble();
    } else if (s == "status") {
        root.poke_status_bubble();
    } else if (s == "rename") {
        root.select_indices({3});
        root.begin_rename();
    } else if (s == "places") {
        root.snap_sidebar();
    } else if (s == "remote-account") {
        show_demo_account_details(root);
    } else if (s == "loading") {
        root.show_loading_state();
    } else if (s == "error") {
        root.show_demo_load_error();
    } else if (s == "undo-trash") {
        root.set_demo_undo_record();
    }
}

// Steps that need a drawn frame. Positions scale with the frame's size, so a 1000 by 800 frame
// puts the context menu at (450, 272). select and undo-trash also have a step before layout, and
// this one follows it.
void apply_after_first_frame(FileExplorerWidget& root, std::string_view s, FrameExtent frame) {
    if (s == "menu") {
        root.open_app_menu();
    } else if (s == "context-menu") {
        root.preview_context_menu({0.45 * frame.width, 0.34 * frame.height});
    } else if (s == "reorder") {
        root.preview_favourite_reorder(4, 1);
    } else if (s == "pindrag") {
        root.preview_drag(root.current_folder() / "Development", {150, 300});
    } else if (s == "dropmove") {
        const auto rows = root.drop_target_rows();
        const auto& entries = root.entries();
        // Drags the first entry that is not a folder onto the first drop-target row; with no rows,
        // or with only folders, nothing happens.
        for (size_t i = 0; i < entries.size() && !rows.empty(); ++i) {
            const FileEntry entry = entries[i];
            if (!entry.is_dir) {
                root.preview_drop_move(rows.front().path, {entry.path});
                break;
            }
        }
    } else if (s == "select") {
        morv_ui::EventContext ctx;
        // Moves the pointer over the listing at 35% of the frame's width and y 560, after the
        // selection made before layout.
        root.handle_event(morv_ui::Event::pointer_move(0.35 * frame.width, 560, {}, 1.0), ctx);
    } else if (s == "history") {
        show_demo_history(root);
    } else if (s == "archive-menu" || s == "undo-trash") {
        root.open_app_menu();
    }
}

// True for exactly the three fixtures whose files carry kSyncAttribute states.
bool fixture_is_workspace(std::string_view scenario) {
    return scenario == "sync" || scenario == "thumbnails-fs" || scenario == "history";
}

bool waits_for_thumbnails(std::string_view scenario) {
    return scenario == "thumbnails" || scenario == "thumbnails-fs";
}

void show_demo_account_details(FileExplorerWidget& root) {
    // An example Nextcloud account whose sign-in has lapsed, as its details open from the
    // account's search entry (without the sign-in hint).
    RemoteAccountRow row;
    row.account_id = "shot-remote-account";
    row.label = "Personal cloud";
    row.host = "cloud.example.com";
    row.kind = RemoteAccountKind::Nextcloud;
    row.status.code = RemoteAccountStatus::Code::SignInRequired;
    root.show_remote_account_details(row, false);
}

// Returns silently when the record cannot be read or has fewer than two versions, since index 1 is
// selected below.
void show_demo_history(FileExplorerWidget& root) {
    auto record = read_history_projection(demo_history_json());
    if (!record || record->versions.size() < 2) {
        return;
    }
    FileEntry entry;
    entry.name = std::string(kHistoryFileName);
    entry.path = root.current_folder() / kHistoryFileName;
    ModalPanel panel = history_panel(entry, *record, std::nullopt);
    HistoryPanelState& history = *panel.history;
    // Selects the second version, the Edit one, and shows it compared with the current text; both
    // texts are given here directly rather than read from the record.
    history.selected = 1;
    history.compare = true;
    history.preview_version = record->versions[1].id;
    history.preview_text = "# Launch brief\n\nDraft audience: design partners\nShip: Friday\n";
    history.current_text =
        "# Launch brief\n\nAudience: all customers\nShip: Monday\nOwner: Priya\n";
    root.open_panel(std::move(panel));
}

} // namespace file_explorer::shots

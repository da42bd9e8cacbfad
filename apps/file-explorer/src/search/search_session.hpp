#pragma once
// The window's search session: the record search with its catalogs, and the search popup with
// what it needs between frames (open or not, whether the last run saw the scan finished, the
// listing's names worked out once, the entry a picked hit selected and the next frame scrolls
// into view). The popup searches the shown folder and the providers; a picked hit of the
// listing is selected in it, a provider's hit is handed back to the window to run. The window
// reaches the session through a narrow context and the session never sees the window.
#include "folder/folder_state.hpp"
#include "search/root_search.hpp"
#include "search/search_popup.hpp"
#include "search/window_search.hpp"

#include <morv_actions/actions.hpp>
#include <morv_base/uuid.hpp>
#include <morv_ui/context.hpp>
#include <morv_ui/event.hpp>
#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::search {

// What the session needs of the window around it.
struct SearchSessionContext {
    // The folder shown: its listing is searched, and a picked entry is selected in it.
    folder::FolderState& folder;
    // The home folder, for the name of a folder that has no last component ("/").
    std::optional<std::filesystem::path> home;
    // Shows why a picked result could not be opened (a failure's text).
    std::function<void(std::string)> status;
    // The window's layout changed.
    std::function<void()> changed;
    // Opens another folder (a revealed record lives there).
    std::function<void(const std::filesystem::path&)> navigate;
    // Where a collaborative record was last seen.
    std::function<std::optional<std::filesystem::path>(const morv_base::Uuid&)> record_path;
    // Runs a provider hit's action; whether it ran.
    std::function<bool(const morv_actions::EncodedAction&)> run_action;
    // Whether the listing of the folder shown is installed (not still being made).
    std::function<bool()> listed;
    // An entry was revealed: its row is to be brought into view.
    std::function<void()> revealed;
};

// An entry of a section published elsewhere, mirrored into a catalog of the search.
struct MirroredSearchEntry {
    std::string key;         // the resource address
    std::string title;       // the label
    std::string detail;      // the second line
    std::string search_text; // the words it is found by
    uint8_t icon = 0;
    morv_actions::ActionAddress action;
};

class SearchSession {
public:
    // Creates the record search (which runs its first scan step) and the popup.
    SearchSession(std::vector<std::filesystem::path> record_roots, SearchSessionContext context);

    RootSearch& records() { return records_; }
    const RootSearch& records() const { return records_; }
    const SearchPopup& popup() const { return popup_; }
    bool is_open() const { return open_; }

    // Opens the popup with a first text, or with the last query selected to be typed over,
    // gives it the keyboard and runs the query.
    void open(std::string_view initial = {});
    void close();
    // Runs the query again; `keep_place` keeps the highlight and the scroll (the catalogs or
    // the listing changed under an unchanged query).
    void run(bool keep_place = false);
    // The sync's share: one scan step while the scan is unfinished, then the query again when
    // what the open popup searched changed meanwhile. Whether the step read an index only in
    // part.
    bool sync();
    // Input while the popup is open: all of it is the popup's.
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // Lays the popup out over the window and draws it.
    void draw(const morv_ui::Rect& window, morv_ui::DrawContext& ctx);

    // Runs the hit at that position of the popup's list: a folder entry is selected, a
    // provider's hit resolved and its action run. Closes the popup when the hit was run.
    bool pick_row(size_t row);
    // Opens a collaborative record's folder and selects the record. The refusal texts are the
    // ones other programs get for the same request.
    std::expected<void, std::string> reveal_record(const morv_base::Uuid& id);
    // Reveals the entry with the path (or carrying the record) in the folder shown: at once
    // when its listing is there, else when the listing lands (see listing_landed).
    void reveal_when_listed(const std::filesystem::path& path,
                            const std::optional<morv_base::Uuid>& record = std::nullopt);
    // The folder's listing was installed (`listed`) or failed: a reveal waiting for it selects
    // its entry now. Whether an entry was revealed.
    bool listing_landed(bool listed);
    // Another folder is being opened: a reveal still waiting is no longer wanted.
    void forget_awaited_reveal() { awaited_reveal_.reset(); }
    // Selects the listed entry with the path (or carrying the record) and keeps it to be
    // scrolled into view; whether it was listed.
    bool select_revealed(const std::filesystem::path& path,
                         const std::optional<morv_base::Uuid>& record = std::nullopt);
    // The row of the entry last revealed, once; none when nothing waits or it is gone.
    std::optional<size_t> take_revealed_row();

    // Brings the remote accounts catalog in step with the published accounts: their entries
    // are inserted or updated, the others removed.
    void mirror_remote_accounts(const std::vector<MirroredSearchEntry>& accounts);

private:
    SearchSessionContext context_;
    RootSearch records_;
    SearchPopup popup_;
    bool open_ = false;
    bool saw_scan_finished_ = false;
    FolderNameIndex names_;
    std::optional<std::filesystem::path> pending_reveal_;
    // A reveal waiting for the listing of its folder: a large folder is listed on the listing
    // thread, and its rows are not there yet when the reveal is asked for.
    struct AwaitedReveal {
        std::filesystem::path folder;
        std::filesystem::path path;
        std::optional<morv_base::Uuid> record;
    };
    std::optional<AwaitedReveal> awaited_reveal_;
};

} // namespace file_explorer::search

// The favourites commands: add, remove and reorder the user's favourite folders, each change
// saved to the configuration folder and published again as searchable places.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <morv_base/named_logger.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>

namespace file_explorer {
using sidebar::Favourite;
using sidebar::publish_places;

// A favourites file that cannot be written (or read) keeps the change for this session only;
// the reason goes to the log too, as file operations report theirs.
void warn_favourites_not_saved(const std::filesystem::path& config, const std::string& error) {
    try {
        morv_base::named_logger("file_explorer::favorites")
            ->warn("message=\"favourites not saved\" path=\"{}\" error=\"{}\"",
                   morv_base::lossy_utf8(config.native()), error);
    } catch (...) {
        // Logging must never turn a kept change into a failure.
    }
}

std::optional<std::pair<std::string_view, std::string>> FileExplorerWidget::save_favourites() {
    if (!folders_.config) {
        return std::nullopt;
    }
    if (const auto& unreadable = places_.sidebar->unreadable_file) {
        return std::pair{"files-favourites-file-kept", *unreadable};
    }
    if (auto saved = favorites::save(*folders_.config, places_.sidebar->favourites); !saved) {
        warn_favourites_not_saved(*folders_.config, saved.error());
        return std::pair{"files-favourites-not-saved", std::move(saved.error())};
    }
    return std::nullopt;
}

namespace {

// A change that lasts only until the window closes did not do all that was asked: the window
// says so, and a program is refused with the same sentence (which says the change holds).
std::expected<bool, std::string>
kept_for_now(FileExplorerWidget& w, const std::pair<std::string_view, std::string>& not_saved) {
    const auto& [id, reason] = not_saved;
    w.set_status_message(i18n::message_with_args(id, {{"reason", reason}}));
    return std::unexpected(i18n::answer_text(id, {{"reason", reason}}));
}

} // namespace

void FileExplorerWidget::republish_places() {
    ++places_.generation;
    publish_places(places_.catalog, places_.generation, places_.sidebar->favourites);
}

bool FileExplorerWidget::is_favourite_place(const std::filesystem::path& path) const {
    const auto& list = places_.sidebar->favourites;
    return std::any_of(list.begin(), list.end(),
                       [&](const Favourite& f) { return morv_base::same_path(f.path, path); });
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::AddFavourite& c) {
    auto added = favorites::add(places_.sidebar->favourites, c.path, folders_.home, folders_.dirs);
    if (!added) {
        const char* id = added.error() == sidebar::FavouriteRefusal::ListFull
                             ? "files-favourites-full"
                             : "files-favourite-path-unsupported";
        set_status_message(i18n::message(id));
        return std::unexpected(i18n::answer_text(id));
    }
    if (!*added) {
        return false; // already a favourite: nothing changes, nothing to say
    }
    auto not_saved = save_favourites();
    republish_places();
    if (not_saved) {
        return kept_for_now(*this, *not_saved);
    }
    set_status_message(i18n::message("files-added-favourite"));
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::RemoveFavourite& c) {
    if (!favorites::remove(places_.sidebar->favourites, c.path)) {
        return false;
    }
    // The rows moved up: a current row past the end would point at another place.
    places_.sidebar->current_row.reset();
    auto not_saved = save_favourites();
    republish_places();
    if (not_saved) {
        return kept_for_now(*this, *not_saved);
    }
    set_status_message(i18n::message("files-removed-favourite"));
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::MoveFavourite& c) {
    favorites::move_item(places_.sidebar->favourites, c.from, c.to);
    if (c.from < places_.sidebar->favourites.size() && c.to < places_.sidebar->favourites.size()) {
        places_.sidebar->current_row = c.to; // the keyboard stays on the moved place
    }
    auto not_saved = save_favourites();
    republish_places();
    if (not_saved) {
        return kept_for_now(*this, *not_saved);
    }
    return true;
}

} // namespace file_explorer

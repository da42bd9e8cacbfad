/*
 * Opens an app's saved state document: the folder is XDG_STATE_HOME when it holds an absolute
 * path, otherwise HOME/.local/state, with morv/<app_id> added below it. A missing HOME, or a
 * failure in app_state::Document::open, comes back as an error string. The returned Document wraps
 * that store; set_actor passes the name's raw bytes as the actor, and actor_hex reads the stored
 * actor back as hex.
 */
#include <morv_ui/persist.hpp>

#include <morv_base/hex.hpp>

#include <cstdlib>

namespace morv_ui::persist {

std::string Document::actor_hex() const {
    return morv_base::to_hex(doc_.stored_actor());
}

void Document::set_actor(std::string_view actor_name) {
    doc_.set_actor(std::vector<uint8_t>(actor_name.begin(), actor_name.end()));
}

std::expected<Document, std::string> open(std::string_view app_id) {
    std::filesystem::path base;
    // An empty or relative value fails the '/' test and falls through to HOME.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        return std::unexpected(std::string("no state folder: HOME is not set"));
    }
    auto doc = app_state::Document::open(base / "morv" / std::string(app_id));
    if (!doc) {
        return std::unexpected(doc.error());
    }
    return Document(std::move(*doc));
}

} // namespace morv_ui::persist

#pragma once
// The persisted application document, opened under an actor name. The toolkit keeps it in
// the user's state folder ($XDG_STATE_HOME, else ~/.local/state) under the application id.
#include <app_state/document.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace morv_ui::persist {

class Document {
public:
    explicit Document(app_state::Document doc) : doc_(std::move(doc)) {}
    // The hexadecimal text of the stored actor identifier.
    std::string actor_hex() const;
    void set_actor(std::string_view actor_name);
    const std::vector<uint8_t>& actor() const { return doc_.actor(); }
    static constexpr const char* store_kind() { return app_state::Document::kStoreKind; }

private:
    app_state::Document doc_;
};

// Opens the document of the application `app_id`.
std::expected<Document, std::string> open(std::string_view app_id);

} // namespace morv_ui::persist

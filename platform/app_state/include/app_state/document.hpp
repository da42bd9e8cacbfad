#pragma once
// The store behind the persisted application document. The document itself is the suite's
// shared state; what this program needs of it is the actor under which it edits: a random
// 16-byte identifier kept in the user's state folder, and the actor name set for this run.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace app_state {

class Document {
public:
    // Opens (or creates) the document kept in `folder`. The stored actor is created on the
    // first open and written atomically.
    static std::expected<Document, std::string> open(const std::filesystem::path& folder);

    const std::array<uint8_t, 16>& stored_actor() const { return stored_actor_; }
    const std::vector<uint8_t>& actor() const { return actor_; }
    void set_actor(std::vector<uint8_t> actor) { actor_ = std::move(actor); }
    // The kind of store, named in the start-up diagnostics line.
    static constexpr const char* kStoreKind = "app-state document";
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::array<uint8_t, 16> stored_actor_{};
    std::vector<uint8_t> actor_;
};

} // namespace app_state

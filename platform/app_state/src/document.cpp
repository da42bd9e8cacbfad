#include <app_state/document.hpp>

#include <atomic_file/atomic_file.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>

#include <openssl/rand.h>
#include <spdlog/spdlog.h>

namespace app_state {

namespace {

// The stored actor is 16 bytes; a few more tell a file of another size from it.
constexpr size_t kActorFileCap = 64;

void warn(std::string_view what, const std::filesystem::path& path, std::string_view error) {
    try {
        spdlog::warn("app_state: {}: {}: {}", what, morv_base::lossy_utf8(path.native()), error);
    } catch (...) {
        // A lost log line never stops the document from opening.
    }
}

} // namespace

std::expected<Document, std::string> Document::open(const std::filesystem::path& folder) {
    Document doc;
    doc.folder_ = folder;
    const auto actor_file = folder / "actor";
    auto bytes =
        morv_base::read_small_file(actor_file, kActorFileCap, morv_base::FinalLink::Follow);
    if (bytes && bytes->size() == doc.stored_actor_.size()) {
        std::copy(bytes->begin(), bytes->end(), doc.stored_actor_.begin());
    } else {
        if (RAND_bytes(doc.stored_actor_.data(), static_cast<int>(doc.stored_actor_.size())) != 1) {
            return std::unexpected(std::string("no random source for the document actor"));
        }
        using Kind = morv_base::SmallFileError::Kind;
        if (bytes || bytes.error().kind == Kind::Missing || bytes.error().kind == Kind::TooLarge) {
            // None yet, or a file of another size: the new actor takes its place.
            std::string_view raw(reinterpret_cast<const char*>(doc.stored_actor_.data()),
                                 doc.stored_actor_.size());
            if (auto written = atomic_file::write(actor_file, raw, true); !written) {
                return std::unexpected(written.error());
            }
        } else {
            // Something that is no file of ours (a pipe, a device, a folder) is left alone:
            // this run edits under a fresh actor that is not kept.
            warn("actor not read, a fresh one is used for this run", actor_file,
                 bytes.error().text());
        }
    }
    doc.actor_.assign(doc.stored_actor_.begin(), doc.stored_actor_.end());
    return doc;
}

} // namespace app_state

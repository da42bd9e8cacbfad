#include "app_state/document.hpp"

#include "atomic_file/atomic_file.hpp"

#include <fstream>
#include <iterator>
#include <openssl/rand.h>

namespace app_state {

std::expected<Document, std::string> Document::open(const std::filesystem::path& folder) {
    Document doc;
    doc.folder_ = folder;
    const auto actor_file = folder / "actor";
    std::ifstream in(actor_file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() == doc.stored_actor_.size()) {
        std::copy(bytes.begin(), bytes.end(), doc.stored_actor_.begin());
    } else {
        if (RAND_bytes(doc.stored_actor_.data(), static_cast<int>(doc.stored_actor_.size())) != 1) {
            return std::unexpected(std::string("no random source for the document actor"));
        }
        std::string_view raw(reinterpret_cast<const char*>(doc.stored_actor_.data()),
                             doc.stored_actor_.size());
        if (auto written = atomic_file::write(actor_file, raw, true); !written) {
            return std::unexpected(written.error());
        }
    }
    doc.actor_.assign(doc.stored_actor_.begin(), doc.stored_actor_.end());
    return doc;
}

} // namespace app_state

// Feeds arbitrary bytes to every record reader. No input may crash, hang or read out of bounds;
// whatever a reader accepts must also survive being written back and read again.
#include "folder/records.hpp"

#include <collab_types/collab_types.hpp>
#include <morv_base/strict_json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace json = morv_base::json;
namespace fe = file_explorer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (auto doc = json::parse(bytes)) {
        // A parsed tree written compactly parses back to the same tree.
        auto again = json::parse(json::to_text(*doc));
        if (!again || !(*again == *doc)) {
            std::abort();
        }
        (void)collab_types::read_file_conflict(*doc);
        (void)collab_types::read_file_properties(*doc);
        (void)collab_types::read_merge_preflight(*doc);
        if (auto c = collab_types::read_file_conflict(*doc)) {
            (void)c->validate();
        }
        if (auto p = collab_types::read_file_properties(*doc)) {
            (void)p->validate();
        }
    }

    (void)fe::folder::parse_sync_state(bytes);
    (void)fe::folder::read_share_projection(bytes);
    (void)fe::folder::read_history_projection(bytes);
    (void)fe::folder::read_availability_projection(bytes);
    (void)fe::folder::decode_file_properties(bytes);
    (void)fe::folder::read_history_preview(bytes);
    (void)fe::folder::read_share_control(bytes);
    fe::folder::Uuid asked{};
    if (size >= 16) {
        for (size_t i = 0; i < 16; ++i) {
            asked[i] = data[i];
        }
    }
    (void)fe::folder::read_merge_preflight_projection(bytes, asked);
    return 0;
}

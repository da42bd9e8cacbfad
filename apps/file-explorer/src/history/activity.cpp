// Building the activity request of a version.
#include "history/activity.hpp"

#include "history/history_labels.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/digest.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <limits>

namespace file_explorer::history {
using folder::HistoryVersion;
using folder::Uuid;
using identities::IdentityDirectory;

// Builds every field from the version and the path. An actor the directory cannot name still gets
// a label from person_label.
ActivityRequest activity_request(const HistoryVersion& version, const std::filesystem::path& path,
                                 const Uuid& version_id, const IdentityDirectory& people) {
    ActivityRequest request;
    const std::string action = i18n::message(history_action_message_id(version));
    const std::string last = morv_base::last_component(path.native());
    // When the last component is empty or not valid UTF-8, the display name becomes "File".
    const std::string name = !last.empty() && morv_base::is_valid_utf8(last) ? last : "File";
    request.context.title = action;
    // The displayed path is converted lossily to UTF-8. request.path keeps the exact native path.
    request.context.path = morv_base::lossy_utf8(path.native());
    request.context.name = name;
    request.context.facet = {"version", version.id};
    request.label = action + " · " + name;
    request.actor.label = people.person_label(version.actor.person);
    request.actor.short_key = digest_hex(version.actor.person);
    // fnv1a64 of the hex short key taken modulo 360 gives 0 to 359. The same key always yields the
    // same hue.
    request.actor.hue = static_cast<uint16_t>(morv_base::fnv1a64(request.actor.short_key) % 360);
    // Nanoseconds since the epoch in 64 bits reach into the year 2262; later times are absent.
    constexpr uint64_t kMaxMs =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 1'000'000;
    // Milliseconds are split into whole seconds and a remainder in nanoseconds. For example, 1500
    // ms becomes 1 s plus 500'000'000 ns. Times above kMaxMs leave time empty.
    if (version.timestamp_ms <= kMaxMs) {
        const auto ms = static_cast<int64_t>(version.timestamp_ms);
        request.time = std::chrono::sys_time<std::chrono::nanoseconds>(
            std::chrono::seconds(ms / 1000) + std::chrono::nanoseconds((ms % 1000) * 1'000'000));
    }
    request.path = path;
    request.version_id = version_id;
    return request;
}

} // namespace file_explorer::history

// Guards and job starts of the share commands; see share_commands.hpp.
#include "sharing/share_commands.hpp"

#include "i18n/i18n.hpp"
#include "sharing/share_requests.hpp"

namespace file_explorer::sharing {
using folder::FileEntry;
using folder::load_share_control;
using folder::ShareOptions;
using folder::SharePermission;
using identities::IdentityDirectory;
using identities::IdentityEntry;
using jobs::ShareJobKind;
using jobs::ShareJobOutcome;
using morv_base::Uuid;

namespace {

// Any alternative not named in the first three branches maps to Revoke.
ShareJobKind kind_of(const ShareCommand& command) {
    return std::visit(
        [](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, OneUseLinkCommand>) {
                return ShareJobKind::OneUseLink;
            } else if constexpr (std::is_same_v<C, PersonShareCommand>) {
                return ShareJobKind::Person;
            } else if constexpr (std::is_same_v<C, OptionsShareCommand>) {
                return ShareJobKind::Options;
            } else {
                return ShareJobKind::Revoke;
            }
        },
        command);
}

} // namespace

// The job captures the socket path, record id and deadlines by value, so it can run later on a
// worker after the caller's objects are gone.
std::function<ShareJobOutcome()> share_link_job(std::filesystem::path socket, Uuid record_id,
                                                ExchangeDeadlines deadlines) {
    return [socket = std::move(socket), record_id, deadlines] {
        return share_one_use_link(socket, record_id, deadlines);
    };
}

// A person share always asks for View permission and passes std::nullopt as the optional argument.
// The device list is moved into the closure.
std::function<ShareJobOutcome()> share_person_job(std::filesystem::path socket, Uuid record_id,
                                                  Key32 person, std::vector<Key32> devices,
                                                  ExchangeDeadlines deadlines) {
    return
        [socket = std::move(socket), record_id, person, devices = std::move(devices), deadlines] {
            return share_with_person(socket, record_id, person, devices, SharePermission::View,
                                     std::nullopt, deadlines);
        };
}

// options is moved into the closure, so the job owns its recipient list.
std::function<ShareJobOutcome()> share_options_job(std::filesystem::path socket, Uuid record_id,
                                                   ShareOptions options,
                                                   ExchangeDeadlines deadlines) {
    return [socket = std::move(socket), record_id, options = std::move(options), deadlines] {
        return validate_options(socket, record_id, options, deadlines);
    };
}

// Revoking needs only the grant id, not the file's record id.
std::function<ShareJobOutcome()> share_revoke_job(std::filesystem::path socket, Uuid grant_id,
                                                  ExchangeDeadlines deadlines) {
    return [socket = std::move(socket), grant_id, deadlines] {
        return share_revoke(socket, grant_id, deadlines);
    };
}

// An unknown person, or one with no devices, gives nullopt, which the caller turns into "recipient
// unreachable" before any job starts. Otherwise the device public keys are copied in the
// directory's order.
std::optional<std::vector<Key32>> person_devices(const IdentityDirectory& identities,
                                                 const Key32& person) {
    const IdentityEntry* entry = identities.find(person);
    if (!entry || entry->devices.empty()) {
        return std::nullopt;
    }
    std::vector<Key32> keys;
    for (const auto& device : entry->devices) {
        keys.push_back(device.device_public_key);
    }
    return keys;
}

std::expected<std::string, std::string> start_share_command(const ShareCommand& command,
                                                            const ShareCommandContext& context) {
    const ShareJobKind kind = kind_of(command);
    const bool revoke = kind == ShareJobKind::Revoke;
    // Only one share job may be pending at a time. A link command is told that a link is pending,
    // and every other kind that a change is.
    if (context.jobs.pending_share_target()) {
        return std::unexpected(i18n::message(kind == ShareJobKind::OneUseLink
                                                 ? "files-share-link-pending"
                                                 : "files-share-change-pending"));
    }
    // Without a focused entry, the text depends on the kind: revoking asks for a shared file, the
    // others for a collaborative one.
    if (!context.focused) {
        return std::unexpected(
            i18n::message(revoke ? "files-select-shared-file" : "files-select-collaborative-file"));
    }
    const FileEntry& entry = *context.focused;
    auto socket = load_share_control(entry.path, context.roots);
    // Every kind needs the socket that load_share_control finds for the entry; all but revoke also
    // need a record id.
    if (!socket || (!revoke && !entry.record_id)) {
        return std::unexpected(i18n::message("files-sharing-unavailable"));
    }
    // Revoke may lack a record id. It then gets an empty Uuid, which its job never sends, since it
    // sends only the grant id.
    const Uuid record_id = entry.record_id.value_or(Uuid{});

    std::function<ShareJobOutcome()> body;
    std::string progress;
    // Each branch builds the job body and the progress text that the caller shows while the job
    // runs.
    if (std::holds_alternative<OneUseLinkCommand>(command)) {
        body = share_link_job(*socket, record_id, context.deadlines);
        progress = i18n::message("files-creating-one-use-link");
    } else if (const auto* person = std::get_if<PersonShareCommand>(&command)) {
        auto devices = person_devices(context.identities, person->person);
        if (!devices) {
            return std::unexpected(i18n::message("files-share-recipient-unreachable"));
        }
        body = share_person_job(*socket, record_id, person->person, std::move(*devices),
                                context.deadlines);
        progress =
            i18n::message_with_args("files-share-with-progress",
                                    {{"person", context.identities.person_label(person->person)}});
    } else if (const auto* shared = std::get_if<OptionsShareCommand>(&command)) {
        // The options are copied, so the command keeps its own. The command's keys are appended
        // after any recipients already listed, and duplicates are kept.
        ShareOptions options = shared->options;
        options.recipients.insert(options.recipients.end(), shared->keys.begin(),
                                  shared->keys.end());
        body = share_options_job(*socket, record_id, std::move(options), context.deadlines);
        progress = i18n::message("files-share-creating");
    } else {
        body =
            share_revoke_job(*socket, std::get<RevokeCommand>(command).grant_id, context.deadlines);
        progress = i18n::message("files-revoking-access");
    }
    // Starting the job can still fail; its error text is then returned and no progress text is
    // given.
    if (auto started = context.jobs.start_share(kind, entry.path, std::move(body)); !started) {
        return std::unexpected(std::move(started.error()));
    }
    // On success, the caller gets the progress text; the outcome comes later from the job itself.
    return progress;
}

} // namespace file_explorer::sharing

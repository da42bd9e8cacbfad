// The items of one selected entry in the context menu: sharing, availability, revoking, the
// version history and the resolving of conflicts; see menu_builder.hpp.
#include "history/history_labels.hpp"
#include "menus/menu_builder.hpp"
#include "sharing/share_requests.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <morv_base/uuid.hpp>

#include <algorithm>

namespace file_explorer::menus {
using folder::FileEntry;
using folder::HistoryProjection;
using folder::HistoryVersion;
using folder::PersonKey;
using folder::ShareExpiryChoice;
using folder::ShareOptions;
using folder::SharePermission;
using folder::ShareUses;
using folder::SubjectPerson;
using folder::Uuid;
using history::conflict_strategy_message_id;
using history::digest_hex;
using history::uuid_simple_text;
using identities::IdentityDirectory;
using identities::IdentityEntry;

namespace {

// The order of these arrays sets the order of the composer items in the menu.
constexpr SharePermission kPermissions[] = {SharePermission::View, SharePermission::Edit};
// Named shares may also be given Never, which links cannot.
constexpr ShareExpiryChoice kNamedExpiries[] = {ShareExpiryChoice::Day, ShareExpiryChoice::Week,
                                                ShareExpiryChoice::Month, ShareExpiryChoice::Never};
// A link always expires.
constexpr ShareExpiryChoice kLinkExpiries[] = {ShareExpiryChoice::Day, ShareExpiryChoice::Week,
                                               ShareExpiryChoice::Month};
// The one bounded choice the link composer offers: a link usable ten times.
constexpr uint32_t kComposerBoundedUses = 10;

MenuLabel permission_label(SharePermission permission) {
    // The permission's enum value is passed as a byte to find its message id.
    return {sharing::share_permission_message_id(static_cast<uint8_t>(permission)), {}, {}};
}

MenuLabel expiry_label(ShareExpiryChoice expiry) {
    return {sharing::share_expiry_message_id(expiry), {}, {}};
}

// Only Bounded shows its count. Every other kind gets the one-use label, and the link composer
// passes only OneUse and Bounded.
MenuLabel uses_label(const ShareUses& uses) {
    if (uses.kind == ShareUses::Kind::Bounded) {
        return {"files-share-choice-bounded-uses", {count_arg("count", uses.count)}, {}};
    }
    return {"files-share-choice-one-use", {}, {}};
}

// Merge review is offered where the history layer can merge line by line: the extensions
// "txt" and "zvel" in any ASCII case.
bool offers_merge_review(const std::filesystem::path& path) {
    // Only the part after the last dot counts, so "a.tar.TXT" gives "txt". A name without a dot,
    // or one that is not valid UTF-8, gets no merge review.
    std::string extension = morv_base::last_component(path.native());
    const size_t dot = extension.rfind('.');
    if (dot == std::string::npos || !morv_base::is_valid_utf8(extension)) {
        return false;
    }
    extension = extension.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return extension == "txt" || extension == "zvel";
}

uint8_t strategy_byte(collab_types::ConflictStrategy s) {
    return static_cast<uint8_t>(s);
}

// The items that resolve one open conflict: none unless exactly one of its versions has the
// entry's content (the local one).
void append_conflict_entries(const FileEntry& entry, const HistoryProjection& history,
                             const collab_types::FileConflictV1& conflict, MenuEntries& items) {
    // Looks up each of the conflict's version ids in the history by parsed uuid. Ids with no
    // history record are silently dropped.
    std::vector<const HistoryVersion*> versions;
    for (const Uuid& id : conflict.versions) {
        const auto found = std::ranges::find_if(history.versions, [&](const HistoryVersion& v) {
            return morv_base::parse_uuid(v.id) == id;
        });
        if (found != history.versions.end()) {
            versions.push_back(&*found);
        }
    }
    const HistoryVersion* local = nullptr;
    size_t locals = 0;
    for (const HistoryVersion* version : versions) {
        // The local version is the one whose content equals the entry's current content. Every
        // match is counted, so a duplicate can be detected.
        if (version->content_hash == entry.content_hash) {
            local = version;
            ++locals;
        }
    }
    const std::optional<Uuid> local_id = local ? morv_base::parse_uuid(local->id) : std::nullopt;
    // With no match, or with several versions holding the same content, nothing is offered,
    // because the side to keep would be ambiguous.
    if (locals != 1 || !local_id) {
        return;
    }
    // The short conflict id labels every item of this conflict, so several open conflicts stay
    // distinct in one menu.
    const std::string short_id = uuid_simple_text(conflict.id);
    items.push_back(
        item(MenuLabel{"files-resolve-keep-current", {text_arg("conflict", short_id)}, {}},
             cmd::ResolveConflict{strategy_byte(collab_types::ConflictStrategy::KeepCurrent),
                                  conflict.id, *local_id}));
    const bool merge = offers_merge_review(entry.path);
    // Each non-local version gives Use Other, then Merge Review when the file type allows it, then
    // Keep Both. Example: three versions, one of them local, in a ".txt" file give 1 + 2×3 = 7
    // items.
    for (const HistoryVersion* other : versions) {
        const std::optional<Uuid> id = morv_base::parse_uuid(other->id);
        if (other->id == local->id || !id) {
            continue;
        }
        // The other version's device digest, in hex, tells apart the items of different versions.
        const std::string device = digest_hex(other->actor.device);
        items.push_back(
            item(MenuLabel{"files-resolve-use-other",
                           {text_arg("conflict", short_id), text_arg("device", device)},
                           {}},
                 cmd::ResolveConflict{strategy_byte(collab_types::ConflictStrategy::UseOther),
                                      conflict.id, *id}));
        if (merge) {
            items.push_back(item(MenuLabel{"files-merge-review-menu", {}, " · " + device},
                                 cmd::ReviewMerge{other->actor.device, conflict.id, *id}));
        }
        items.push_back(
            item(MenuLabel{conflict_strategy_message_id(collab_types::ConflictStrategy::KeepBoth),
                           {},
                           " · " + device},
                 cmd::ResolveConflict{strategy_byte(collab_types::ConflictStrategy::KeepBoth),
                                      conflict.id, *id}));
    }
}

} // namespace

MenuEntries share_entries(const FileEntry& entry, bool share_service,
                          const IdentityDirectory& people) {
    MenuEntries items;
    // Folders, entries without a record id, or an unreachable share service give an empty list.
    if (entry.is_dir || !entry.record_id || !share_service) {
        return items;
    }
    // Only people with certified devices can receive a share.
    std::vector<const IdentityEntry*> reachable;
    for (const auto& person : people.entries()) {
        if (!person.devices.empty()) {
            reachable.push_back(&person);
        }
    }
    // All the quick "share with" items come first, one per reachable person, before any composer.
    for (const IdentityEntry* person : reachable) {
        items.push_back(
            item(MenuLabel{"files-share-with", {text_arg("person", person->display_name)}, {}},
                 cmd::ShareWithPerson{person->root_key}));
    }
    for (const IdentityEntry* person : reachable) {
        // Every certified device of the person is collected as a recipient of each of that
        // person's named composers.
        std::vector<PersonKey> devices;
        for (const auto& device : person->devices) {
            devices.push_back(device.device_public_key);
        }
        // Each person gets 2 permissions × 4 expiries = 8 named composers, all with unlimited
        // uses.
        for (SharePermission permission : kPermissions) {
            for (ShareExpiryChoice expiry : kNamedExpiries) {
                ShareOptions options;
                options.link = false;
                options.person_key = person->root_key;
                options.permission = permission;
                options.expiry = expiry;
                options.uses = {ShareUses::Kind::Unlimited, 0};
                items.push_back(
                    item(MenuLabel{"files-share-composer-named",
                                   {text_arg("person", person->display_name),
                                    message_arg("permission", permission_label(permission)),
                                    message_arg("expiry", expiry_label(expiry))},
                                   {}},
                         cmd::ShareWithOptions{devices, std::move(options)}));
            }
        }
    }
    // The link items do not depend on people: the one-use link, then 2 permissions × 3 expiries ×
    // 2 use choices = 12 composers. Example: with two reachable people the list holds 2 + 16 + 1 +
    // 12 = 31 items.
    items.push_back(item("files-copy-one-time-link", cmd::CreateOneUseLink{}));
    for (SharePermission permission : kPermissions) {
        for (ShareExpiryChoice expiry : kLinkExpiries) {
            for (ShareUses uses : {ShareUses{ShareUses::Kind::OneUse, 0},
                                   ShareUses{ShareUses::Kind::Bounded, kComposerBoundedUses}}) {
                ShareOptions options;
                options.link = true;
                options.permission = permission;
                options.expiry = expiry;
                options.uses = uses;
                items.push_back(
                    item(MenuLabel{"files-share-composer-link",
                                   {message_arg("permission", permission_label(permission)),
                                    message_arg("expiry", expiry_label(expiry)),
                                    message_arg("uses", uses_label(uses))},
                                   {}},
                         cmd::ShareWithOptions{{}, std::move(options)}));
            }
        }
    }
    return items;
}

MenuEntries revoke_entries(const FileEntry& entry, bool share_service,
                           const IdentityDirectory& people) {
    MenuEntries items;
    if (!share_service || !entry.share.has_value()) {
        return items;
    }
    // Only grants that are not revoked and have a parseable id can be revoked. A person grant is
    // named through the directory; any other subject is labelled as a shared link.
    for (const auto& grant : entry.share->grants) {
        const auto id = morv_base::parse_uuid(grant.grant_id);
        if (grant.revoked || !id) {
            continue;
        }
        const auto* person = std::get_if<SubjectPerson>(&grant.subject);
        MenuArg subject = person ? text_arg("subject", people.person_label(person->person))
                                 : message_arg("subject", MenuLabel{"files-shared-link", {}, {}});
        items.push_back(item(MenuLabel{"files-revoke-subject", {std::move(subject)}, {}},
                             cmd::RevokeShare{*id}));
    }
    return items;
}

MenuEntries history_entries(const FileEntry& entry) {
    MenuEntries items;
    if (!entry.history) {
        return items;
    }
    const HistoryProjection& history = *entry.history;
    // Version History is offered whenever the entry has a history, even when no version can be
    // restored.
    items.push_back(item("files-version-history", cmd::ShowHistory{}));
    // The previous version: from the last back, the first that is not a current head, has
    // content to restore and a readable id.
    for (auto it = history.versions.rbegin(); it != history.versions.rend(); ++it) {
        // Heads are the current versions, so a head is never offered as the previous one.
        const bool current = std::ranges::find(history.heads, it->id) != history.heads.end();
        const std::optional<Uuid> id = morv_base::parse_uuid(it->id);
        if (!current && it->content_hash && id) {
            items.push_back(item("files-restore-previous", cmd::RestoreVersion{*id}));
            break;
        }
    }
    // Conflict items need the entry's content hash, since the local version is found by matching
    // it.
    if (entry.content_hash) {
        for (const collab_types::FileConflictV1& conflict : history.conflicts) {
            if (conflict.status == collab_types::ConflictStatus::Open) {
                append_conflict_entries(entry, history, conflict, items);
            }
        }
    }
    return items;
}

MenuEntries entry_menu_entries(const FileEntry& entry, bool share_service,
                               const IdentityDirectory& people) {
    MenuEntries items = share_entries(entry, share_service, people);
    // The sharing and availability panels depend only on the entry's records, not on
    // share_service. Revoking still needs the service.
    if (entry.share.has_value()) {
        items.push_back(item("files-sharing-access", cmd::ShowSharing{}));
    }
    if (entry.availability.has_value()) {
        items.push_back(item("files-availability-title-short", cmd::ShowAvailability{}));
    }
    for (MenuEntry& revoke : revoke_entries(entry, share_service, people)) {
        items.push_back(std::move(revoke));
    }
    for (MenuEntry& history_item : history_entries(entry)) {
        items.push_back(std::move(history_item));
    }
    return items;
}

} // namespace file_explorer::menus

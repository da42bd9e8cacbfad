// The published resources built from a plain view of the root's state: the folder resource
// and its nearby children, entry, template, place and account resources, the tree and the
// lookup by address.
#include "actions/entry_resources.hpp"
#include "actions/folder_resource.hpp"
#include "actions/resource_tree.hpp"
#include "i18n/i18n.hpp"
#include "test_support.hpp"

#include <morv_actions/describe.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace file_explorer::actions {
using folder::AvailabilityProjection;
using folder::FileEntry;
using folder::Listing;
using folder::OfflinePolicy;
using folder::Residency;
using folder::ResidencyNotResident;
using folder::ResidencyPartial;
using folder::ResidencyResident;
using folder::TransferPhase;
using jobs::RemoteEntry;
using search::record_address;
namespace {

using morv_actions::ActionSpec;
using morv_actions::Resource;
namespace fs = std::filesystem;

// Collects a resource's action names in published order, so one comparison checks which actions
// exist, their order and any repeats.
std::vector<std::string> names(const Resource& r) {
    std::vector<std::string> out;
    for (const auto& a : r.actions) {
        out.push_back(a.name);
    }
    return out;
}

// Finds an action by name; when it is absent the test is marked failed but keeps running, and the
// caller gets a default-built spec instead of a null pointer, so its later checks fail on empty
// values rather than crashing.
const ActionSpec& action(const Resource& r, std::string_view name) {
    const ActionSpec* spec = r.find_action(name);
    if (spec == nullptr) {
        ADD_FAILURE() << r.address << " has no action " << name;
        // Function-local static, so the returned reference stays valid after the call; every
        // failed lookup shares this one object.
        static const ActionSpec none;
        return none;
    }
    return *spec;
}

// Encodes the action with no arguments; an encoding error is returned as its text in angle
// brackets, so a payload comparison fails and shows the error instead of throwing.
std::string payload(const Resource& r, std::string_view name) {
    auto encoded = action(r, name).encode({});
    return encoded ? encoded->payload : "<" + encoded.error() + ">";
}

// Gives the action's unavailability code, or nullopt when it is available, so tests can compare
// with a code or test for truth.
std::optional<std::string> unavailable_code(const Resource& r, std::string_view name) {
    const auto& u = action(r, name).unavailability();
    return u ? std::optional(u->code) : std::nullopt;
}

// Builds a sixteen-byte id with only its first and last bytes set: id_of(0xAB, 0xCD) holds 0xAB at
// index 0, 0xCD at index 15 and zeros between; a single argument leaves the last byte zero.
Id16 id_of(uint8_t first, uint8_t last = 0) {
    Id16 id{};
    id[0] = first;
    id[15] = last;
    return id;
}

// Builds a listed entry named after the path's last component, e.g. "/w/report.odt" gives
// "report.odt"; the flag marks it a folder.
FileEntry file(const fs::path& path, bool dir = false) {
    FileEntry e;
    e.path = path;
    e.name = path.filename().string();
    e.is_dir = dir;
    return e;
}

// Each fixture owns a fresh temporary directory with a real "here" folder, set as the current
// folder, so checks that the location exists and is a folder see one on disk.
struct FolderFixture {
    test_support::TempDir tmp;
    ResourceState state;
    FolderFixture() {
        fs::create_directories(tmp / "here");
        state.current_folder = tmp / "here";
    }
};

// Pins the folder resource's kind, address, title, its full action list in order, and the details
// of a chosen subset.
TEST(FolderResource, ActionsInOrderWithTheirWordsAndTypes) {
    FolderFixture f;
    f.state.clipboard_empty = false;
    const Resource r = build_folder_resource(f.state);
    EXPECT_EQ(r.kind, "files.folder");
    EXPECT_EQ(r.address, folder_address(f.state.current_folder));
    EXPECT_EQ(r.title, f.state.current_folder.string());
    EXPECT_EQ(names(r), (std::vector<std::string>{"refresh",
                                                  "up",
                                                  "back",
                                                  "forward",
                                                  "open-terminal",
                                                  "toggle-hidden",
                                                  "list",
                                                  "grid",
                                                  "sort-name",
                                                  "sort-size",
                                                  "sort-type",
                                                  "sort-modified",
                                                  "sort-ascending",
                                                  "sort-descending",
                                                  "zoom-in",
                                                  "zoom-out",
                                                  "keyboard-shortcuts",
                                                  "add-favorite",
                                                  "new-folder",
                                                  "paste"}));
    // One row per checked action: target action id, operation type as an integer, payload when
    // encoded without arguments, and the five effect codes in the order read at the comparison
    // below.
    struct Row {
        std::string_view name, target, payload;
        int type;
        std::array<uint8_t, 5> effects;
    };
    const Row rows[] = {
        {"refresh", "files.refresh", R"("")", 1, {0, 0, 0, 1, 1}},
        {"up", "files.folder-command", R"("up")", 2, {0, 0, 0, 0, 1}},
        {"open-terminal", "files.folder-command", R"("terminal")", 1, {0, 2, 0, 1, 3}},
        {"toggle-hidden", "files.folder-command", R"("hidden")", 2, {0, 0, 0, 0, 1}},
        {"keyboard-shortcuts", "files.folder-command", R"("shortcuts")", 2, {0, 0, 0, 0, 1}},
        {"add-favorite", "files.folder-command", R"("add-favorite")", 1, {0, 2, 0, 1, 3}},
        {"paste", "files.paste", R"("")", 1, {0, 2, 0, 1, 3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto& spec = action(r, row.name);
        EXPECT_EQ(spec.action_id, row.target);
        EXPECT_EQ(static_cast<int>(spec.operation_type), row.type);
        EXPECT_EQ(payload(r, row.name), row.payload);
        // ASSERT ends the whole test when an action lacks a contract, since its effects are read
        // through it on the next lines.
        ASSERT_TRUE(spec.contract);
        const auto& e = spec.contract->effects;
        EXPECT_EQ(
            (std::array<uint8_t, 5>{e.network, e.persistence, e.exposure, e.data, e.repetition}),
            row.effects);
        // Every row is available here: the folder exists and the clipboard was marked non-empty,
        // which paste needs (see the clipboard_empty case in the next test).
        EXPECT_FALSE(spec.unavailability());
    }
    // New folder takes the typed name.
    const auto& new_folder = action(r, "new-folder");
    // Asserted first because the first input parameter is read through it.
    ASSERT_TRUE(new_folder.input);
    EXPECT_EQ(new_folder.input->parameters[0].description, "Folder name");
    // A typed "value" argument becomes the payload as a JSON string; without arguments the payload
    // is an empty JSON string, not an error.
    auto typed = new_folder.encode(morv_actions::ActionArgs{}.set("value", std::string("Q3")));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->payload, R"("Q3")");
    EXPECT_EQ(new_folder.encode({})->payload, R"("")");
}

// Checks that refused actions stay in the resource and carry a code and message, for a missing
// folder and for a location that is a plain file.
TEST(FolderResource, UnavailableActionsArePublishedWithTheirReason) {
    FolderFixture f;
    // Deleted folder: refresh cannot read it, favourite and new folder cannot use it.
    f.state.current_folder = f.tmp / "gone";
    Resource r = build_folder_resource(f.state);
    EXPECT_EQ(unavailable_code(r, "refresh"), "location_missing");
    EXPECT_EQ(action(r, "refresh").unavailability()->message,
              "The current folder no longer exists");
    EXPECT_EQ(unavailable_code(r, "add-favorite"), "location_unavailable");
    EXPECT_EQ(action(r, "new-folder").unavailability()->message,
              "The current location cannot contain a new folder");
    // The clipboard flag keeps its default here, and the expectation shows that default counts as
    // empty.
    EXPECT_EQ(unavailable_code(r, "paste"), "clipboard_empty");
    // These actions stay available even when the folder is gone.
    for (std::string_view always : {"up", "zoom-out", "keyboard-shortcuts"}) {
        EXPECT_FALSE(unavailable_code(r, always)) << always;
    }
    // A regular file as the location: readable, but no folder.
    test_support::write_file(f.tmp / "plain", "x");
    f.state.current_folder = f.tmp / "plain";
    r = build_folder_resource(f.state);
    EXPECT_FALSE(unavailable_code(r, "refresh"));
    EXPECT_EQ(action(r, "add-favorite").unavailability()->message,
              "The current location cannot be a favourite");
    EXPECT_EQ(unavailable_code(r, "new-folder"), "location_unavailable");
}

// Shows actions added or swapped by state: a matching favourite gives remove-favorite, an undo
// record gives undo-trash, and being in the trash appends empty-trash.
TEST(FolderResource, FavouriteUndoAndTrashActionsFollowTheState) {
    FolderFixture f;
    // The favourite's path has a trailing slash; remove-favorite still appearing shows it matches
    // the current folder.
    f.state.favourites = {{"Here", f.state.current_folder.string() + "/"}};
    f.state.has_undo_record = true;
    f.state.in_trash = true;
    const Resource r = build_folder_resource(f.state);
    EXPECT_EQ(names(r).back(), "empty-trash");
    EXPECT_EQ(action(r, "remove-favorite").title, "Remove from Favourites");
    EXPECT_EQ(payload(r, "remove-favorite"), R"("remove-favorite")");
    EXPECT_EQ(action(r, "undo-trash").title, i18n::message("files-undo-move-trash"));
    const auto& empty = action(r, "empty-trash");
    // Empty-trash is destructive and asks for confirmation before running.
    EXPECT_TRUE(empty.is_destructive);
    EXPECT_EQ(empty.contract->confirmation, morv_actions::Confirmation::BeforeRunning);
    EXPECT_EQ(payload(r, "empty-trash"), R"("empty-trash")");

    // Replacing the whole state clears the favourite, undo record and trash flag at once; the
    // current folder is set again so it still exists.
    f.state = ResourceState{};
    f.state.current_folder = f.tmp / "here";
    const Resource plain = build_folder_resource(f.state);
    EXPECT_FALSE(plain.find_action("empty-trash"));
    EXPECT_FALSE(plain.find_action("undo-trash"));
    // With no matching favourite, add-favorite is offered instead.
    EXPECT_TRUE(plain.find_action("add-favorite"));
}

// Six transfers, one of each kind of {title, id, flag, number}, yield four children: the offer
// with its decisions, two with only cancel, and the failed one with retry; two transfers publish
// nothing.
TEST(FolderResource, NearbyTransfersWithSomethingToDo) {
    FolderFixture f;
    f.state.destinations = {{"Downloads", id_of(0xD1)}, {"Documents", id_of(0xD2)}};
    f.state.transfers = {
        {"offer", id_of(1), true, 0},   {"no decision", id_of(2), false, 1},
        {"queued", id_of(3), false, 2}, {"sending", id_of(4), false, 3},
        {"done", id_of(5), false, 4},   {"failed", id_of(6), false, 5},
    };
    const Resource r = build_folder_resource(f.state);
    // ASSERT because the children are indexed directly below.
    ASSERT_EQ(r.children.size(), 4u);
    const Resource& offer = r.children[0];
    EXPECT_EQ(offer.kind, "files.nearby-transfer");
    EXPECT_EQ(offer.address, nearby_transfer_address(id_of(1)));
    // One accept action per destination, named from the destination's id and in destination order,
    // followed by decline.
    EXPECT_EQ(names(offer),
              (std::vector<std::string>{nearby_accept_action_id(id_of(0xD1)),
                                        nearby_accept_action_id(id_of(0xD2)), "decline"}));
    const auto& accept = offer.actions[0];
    EXPECT_EQ(accept.title, i18n::message_with_args("files-nearby-save-to-destination",
                                                    {{"destination", "Downloads"}}));
    EXPECT_EQ(accept.contract->effects.data, 3); // incoming
    // Compared as parsed JSON so spacing does not matter; the first element is the transfer's
    // sixteen id bytes, with id_of(1) giving 1 then fifteen zeros.
    EXPECT_EQ(nlohmann::json::parse(payload(offer, "decline")),
              nlohmann::json::parse(R"([[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],null,false])"));
    EXPECT_EQ(names(r.children[1]), (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(names(r.children[2]), (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(r.children[3].title, "failed");
    EXPECT_EQ(names(r.children[3]), (std::vector<std::string>{"retry"}));
    // Compared as text, so the retry payload must match byte for byte with no spaces.
    EXPECT_EQ(payload(r.children[3], "retry"), "[6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
}

// Checks the tree variant of an entry, then how a record id and an archive name change its
// actions.
TEST(EntryResource, RecordsAreRevealedAndSharedOthersAreNot) {
    ResourceState state;
    state.current_folder = "/w";
    FileEntry entry = file("/w/report.odt");
    Resource plain = entry_resource(state, entry, EntryVariant::Tree);
    EXPECT_EQ(plain.kind, "files.entry");
    EXPECT_EQ(names(plain),
              (std::vector<std::string>{"open", "rename", "copy", "cut", "trash", "properties",
                                        "sharing", "history", "compress"}));
    // Open takes the entry's address as a JSON string; trash takes a two-element array of "trash"
    // and that address.
    EXPECT_EQ(payload(plain, "open"), "\"" + entry_address("/w/report.odt") + "\"");
    EXPECT_EQ(nlohmann::json::parse(payload(plain, "trash")),
              nlohmann::json::array({"trash", entry_address("/w/report.odt")}));
    EXPECT_TRUE(action(plain, "trash").is_destructive);
    // Copy is published without a contract.
    EXPECT_FALSE(action(plain, "copy").contract);
    EXPECT_EQ(action(plain, "properties").operation_type, OperationType::ViewOrNavigation);
    // Rename encodes to [address, new name], and its input defaults to the entry's current name.
    auto renamed = action(plain, "rename")
                       .encode(morv_actions::ActionArgs{}.set("value", std::string("final.odt")));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(nlohmann::json::parse(renamed->payload),
              nlohmann::json::array({entry_address("/w/report.odt"), "final.odt"}));
    EXPECT_EQ(action(plain, "rename").input->parameters[0].default_value,
              morv_actions::ArgValue(std::string("report.odt")));

    // Setting a record id turns the same entry into a record: kind changes, reveal comes first and
    // share-link last.
    entry.record_id = id_of(0xAB, 0xCD);
    Resource record = entry_resource(state, entry, EntryVariant::Tree);
    EXPECT_EQ(record.kind, "files.record");
    EXPECT_EQ(names(record).front(), "reveal");
    EXPECT_EQ(names(record).back(), "share-link");
    EXPECT_TRUE(action(record, "share-link").is_long_running());
    EXPECT_FALSE(action(record, "share-link").contract);
    // Reveal renders the id as lowercase hyphenated hex: id_of(0xAB, 0xCD) gives "ab" at the start
    // and "cd" at the end with zeros between.
    EXPECT_EQ(payload(record, "reveal"), "\"ab000000-0000-0000-0000-0000000000cd\"");
    EXPECT_EQ(payload(record, "open"), "\"" + record_address(*entry.record_id) + "\"");

    // Archives offer extraction in the tree.
    Resource zip = entry_resource(state, file("/w/a.zip"), EntryVariant::Tree);
    EXPECT_EQ(names(zip).back(), "extract");
}

// In the trash an entry offers only open, restore, permanent deletion and properties.
TEST(EntryResource, TrashEntriesRestoreOrPurge) {
    ResourceState state;
    state.current_folder = "/t";
    state.in_trash = true;
    const Resource r = entry_resource(state, file("/t/old.txt"), EntryVariant::Tree);
    EXPECT_EQ(names(r),
              (std::vector<std::string>{"open", "restore", "delete-permanently", "properties"}));
    EXPECT_TRUE(action(r, "delete-permanently").is_destructive);
    // The permanent deletion payload begins with "purge".
    EXPECT_EQ(nlohmann::json::parse(payload(r, "delete-permanently"))[0], "purge");
}

// The device ids differ only in their last byte, so distinct send action ids show the whole id
// counts, not a prefix; the device that cannot receive gets no send action.
TEST(EntryResource, LookupOffersNearbySendsWithDistinctIds) {
    ResourceState state;
    state.current_folder = "/w";
    Id16 a = id_of(7, 1), b = id_of(7, 2); // the same first six bytes
    state.devices = {{"Phone", a, true}, {"Tablet", b, true}, {"Off", id_of(9), false}};
    const Resource r = entry_resource(state, file("/w/x.txt"), EntryVariant::Lookup);
    EXPECT_EQ(names(r),
              (std::vector<std::string>{"open", "rename", "send-nearby", nearby_send_action_id(a),
                                        nearby_send_action_id(b), "copy", "cut", "trash",
                                        "properties", "sharing", "history"}));
    EXPECT_NE(nearby_send_action_id(a), nearby_send_action_id(b));
    const auto& send = action(r, nearby_send_action_id(a));
    EXPECT_TRUE(send.is_long_running());
    EXPECT_TRUE(send.execution_kind.awaits_peer);
    EXPECT_EQ(send.title,
              i18n::message_with_args("files-action-send-nearby-device", {{"device", "Phone"}}));
    // The send payload is the entry's address followed by the device id as sixteen elements.
    const auto target = nlohmann::json::parse(payload(r, nearby_send_action_id(a)));
    EXPECT_EQ(target[0], entry_address("/w/x.txt"));
    EXPECT_EQ(target[1].size(), 16u);
    EXPECT_EQ(action(r, "send-nearby").contract->effects,
              (morv_actions::EffectCodes{0, 0, 0, 0, 1}));
}

// Each case sets an availability projection and compares only the actions from "availability" to
// the end.
TEST(EntryResource, AvailabilityCommandsFollowTheProjection) {
    ResourceState state;
    state.current_folder = "/w";
    struct Case {
        const char* what;
        bool dir;
        OfflinePolicy policy;
        bool inherited;
        Residency residency;
        TransferPhase phase;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"resident automatic file",
         false,
         OfflinePolicy::Automatic,
         false,
         ResidencyResident{10},
         TransferPhase::Idle,
         {"availability", "keep-offline", "free-local-space"}},
        {"resident automatic folder",
         true,
         OfflinePolicy::Automatic,
         false,
         ResidencyResident{10},
         TransferPhase::Idle,
         {"availability", "keep-offline"}},
        {"inherited pin",
         false,
         OfflinePolicy::Pinned,
         true,
         ResidencyResident{10},
         TransferPhase::Idle,
         {"availability"}},
        {"own pin, not resident",
         false,
         OfflinePolicy::Pinned,
         false,
         ResidencyNotResident{},
         TransferPhase::Idle,
         {"availability", "automatic-storage", "retry-download"}},
        {"partial while downloading",
         false,
         OfflinePolicy::Automatic,
         false,
         ResidencyPartial{3},
         TransferPhase::Downloading,
         {"availability", "keep-offline"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileEntry e = file("/w/f", c.dir);
        AvailabilityProjection a;
        a.policy = c.policy;
        a.policy_inherited = c.inherited;
        a.residency = c.residency;
        a.transfer.phase = c.phase;
        e.availability = a;
        Resource r = entry_resource(state, e, EntryVariant::Tree);
        std::vector<std::string> all = names(r);
        // When "availability" is absent the slice is empty, so the comparison fails instead of
        // reading past the list.
        auto from = std::find(all.begin(), all.end(), "availability");
        EXPECT_EQ(std::vector<std::string>(from, all.end()), c.expected);
        // Checked only when retry-download is published; its payload begins with "retry-transfer".
        if (r.find_action("retry-download")) {
            EXPECT_EQ(nlohmann::json::parse(payload(r, "retry-download"))[0], "retry-transfer");
        }
    }
}

// A template offers create, refused when the current folder is missing; a place needs no state and
// offers open as navigation.
TEST(TemplateAndPlace, ResourcesAndTheirActions) {
    FolderFixture f;
    const fs::path note = f.tmp / "Templates" / "Note.txt";
    Resource t = template_resource(f.state, note);
    EXPECT_EQ(t.kind, "files.template");
    EXPECT_EQ(t.address, template_address(note));
    EXPECT_EQ(names(t), (std::vector<std::string>{"create"}));
    EXPECT_EQ(payload(t, "create"), "\"" + template_address(note) + "\"");
    EXPECT_FALSE(unavailable_code(t, "create"));
    // With the current folder absent, create is refused with the new-file message.
    f.state.current_folder = f.tmp / "missing";
    EXPECT_EQ(action(template_resource(f.state, note), "create").unavailability()->message,
              "The current location cannot contain a new file");

    Resource p = place_resource({"Docs", "/home/u/Docs"});
    EXPECT_EQ(p.address, place_address("/home/u/Docs"));
    EXPECT_EQ(p.title, "Docs");
    EXPECT_EQ(action(p, "open").operation_type, OperationType::ViewOrNavigation);
    EXPECT_EQ(payload(p, "open"), "\"" + place_address("/home/u/Docs") + "\"");
}

// A disabled account publishes the same actions and children; create-folder, browse and each
// remote entry action carry account_disabled, while open-remote-account stays available.
TEST(RemoteAccount, DisabledAccountsStillPublishWithTheReason) {
    std::vector<RemoteEntry> listing(2);
    listing[0].href = "/dav/a.txt";
    listing[0].name = "a.txt";
    listing[1].href = "/dav/sub/";
    listing[1].name = "sub";
    listing[1].is_collection = true;
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        // The listing pointer supplies the children, one per remote entry in listing order.
        const Resource r = remote_account_resource({"acct:1", "Work", disabled}, &listing);
        EXPECT_EQ(r.address, "files.remote-account:616363743a31");
        EXPECT_EQ(names(r), (std::vector<std::string>{"open-remote-account", "create-folder",
                                                      "browse", "reauthenticate"}));
        const std::optional<std::string> reason =
            disabled ? std::optional<std::string>("account_disabled") : std::nullopt;
        EXPECT_EQ(unavailable_code(r, "create-folder"), reason);
        EXPECT_EQ(unavailable_code(r, "browse"), reason);
        EXPECT_FALSE(unavailable_code(r, "open-remote-account"));
        EXPECT_TRUE(action(r, "browse").is_long_running());
        EXPECT_FALSE(action(r, "reauthenticate").is_long_running());
        EXPECT_EQ(payload(r, "browse"), R"(["browse","acct:1"])");
        auto folder = action(r, "create-folder")
                          .encode(morv_actions::ActionArgs{}.set("value", std::string("New")));
        EXPECT_EQ(folder->payload, R"(["create-folder","acct:1","New"])");

        ASSERT_EQ(r.children.size(), 2u);
        const Resource& entry = r.children[0];
        EXPECT_EQ(entry.kind, "files.remote-entry");
        // A remote entry's address holds exactly two colons.
        EXPECT_EQ(std::count(entry.address.begin(), entry.address.end(), ':'), 2);
        EXPECT_EQ(names(entry), (std::vector<std::string>{"download", "rename", "delete"}));
        for (const auto& spec : entry.actions) {
            EXPECT_TRUE(spec.is_long_running()) << spec.name;
            EXPECT_EQ(spec.unavailability().has_value(), disabled) << spec.name;
        }
        EXPECT_TRUE(action(entry, "delete").is_destructive);
        EXPECT_EQ(action(entry, "rename").input->parameters[0].default_value,
                  morv_actions::ArgValue(std::string("a.txt")));
        // Rename carries the account id, the entry's href and the new name.
        EXPECT_EQ(action(entry, "rename")
                      .encode(morv_actions::ActionArgs{}.set("value", std::string("b.txt")))
                      ->payload,
                  R"(["rename","acct:1","/dav/a.txt","b.txt"])");
    }
}

// Shows the tree caps entries at 128, while lookup by address still finds entries past the cap.
TEST(Tree, PublishesTheFirst128EntriesAndLookupFindsTheRest) {
    FolderFixture f;
    std::vector<FileEntry> entries;
    for (int i = 0; i < 200; ++i) {
        entries.push_back(file(f.state.current_folder / ("file-" + std::to_string(i))));
    }
    f.state.entries = std::make_shared<const Listing>(entries);
    f.state.favourites = {{"Docs", "/home/u/Docs"}};
    f.state.accounts = {{"acct", "Work", false}};
    f.state.templates = std::vector<fs::path>{f.tmp / "T" / "Note.txt"};
    f.state.transfers = {{"failed", id_of(6), false, 5}};
    const auto tree = published_resources(f.state);
    ASSERT_EQ(tree.size(), 1u);
    const auto& children = tree[0].children;
    // One child each for transfer, template, place and account, then 128 of the 200 entries, in
    // the kind order checked below.
    ASSERT_EQ(children.size(), 1u + 1 + 1 + 1 + 128);
    EXPECT_EQ(children[0].kind, "files.nearby-transfer");
    EXPECT_EQ(children[1].kind, "files.template");
    EXPECT_EQ(children[2].kind, "files.place");
    EXPECT_EQ(children[3].kind, "files.remote-account");
    // The last published entry is file-127, so the first 128 in listing order are kept.
    EXPECT_EQ(children.back().title, "file-127");

    // Entry 149 lies past the cap; lookup builds it with the lookup variant, which has send-nearby
    // and lacks compress.
    const std::string address = entry_address(entries[149].path);
    auto found = published_resource_for(f.state, address);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "file-149");
    EXPECT_TRUE(found->find_action("send-nearby")); // the lookup variant
    EXPECT_FALSE(found->find_action("compress"));
}

// Each address kind resolves to its resource kind, or to nothing for kinds only in the tree and
// for unknown entries.
TEST(Lookup, TriesEachKindOfAddressInOrder) {
    FolderFixture f;
    std::vector<FileEntry> entries = {file(f.state.current_folder / "a")};
    f.state.entries = std::make_shared<const Listing>(entries);
    f.state.favourites = {{"Docs", "/home/u/Docs"}};
    f.state.accounts = {{"acct", "Work", false}};
    f.state.templates = std::vector<fs::path>{f.tmp / "T" / "Note.txt"};
    // Retry resources are found by their own address.
    f.state.retry_resources = {Resource::make("morv.control:files.retry", "morv.control", "Retry")};
    const std::string record = record_address(id_of(1));
    // Answers only the one record address; every other address gets nullopt and falls through to
    // the other kinds.
    RecordResourceLookup records = [&](std::string_view address) -> std::optional<Resource> {
        if (address == record) {
            return Resource::make(record, "files.record", "Plan");
        }
        return std::nullopt;
    };
    struct Case {
        std::string address;
        std::optional<std::string> kind;
    };
    // Templates and nearby transfers give nothing here, and an entry address matching no listed
    // entry gives nothing.
    const Case cases[] = {
        {folder_address(f.state.current_folder), "files.folder"},
        {entry_address(entries[0].path), "files.entry"},
        {place_address("/home/u/Docs"), "files.place"},
        {record, "files.record"},
        {remote_account_address("acct"), "files.remote-account"},
        {"morv.control:files.retry", "morv.control"},
        {template_address(f.tmp / "T" / "Note.txt"), std::nullopt}, // tree only
        {nearby_transfer_address(id_of(6)), std::nullopt},
        {"files.entry:" + std::string(32, '0'), std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = published_resource_for(f.state, c.address, records);
        EXPECT_EQ(found ? std::optional(found->kind) : std::nullopt, c.kind) << c.address;
    }
    // The account found by address carries only its details action.
    auto account = published_resource_for(f.state, remote_account_address("acct"));
    EXPECT_EQ(names(*account), (std::vector<std::string>{"open-remote-account"}));
}

} // namespace
} // namespace file_explorer::actions

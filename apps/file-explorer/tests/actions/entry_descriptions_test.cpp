// Listed entries' descriptions from pieces built once per shape: byte for byte what describing
// the entry's resource writes, for entries of every shape (files, folders, records, the
// availability actions, the trash, nearby devices, names that JSON escapes or that are not
// UTF-8), in English and in German, and never the pieces of a state or an entry that changed.
#include "actions/entry_descriptions.hpp"
#include "actions/entry_resources.hpp"
#include "german_process.hpp"

#include <morv_actions/describe.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace file_explorer::actions {
using folder::AvailabilityProjection;
using folder::FileEntry;
using folder::OfflinePolicy;
using folder::ResidencyNotResident;
using folder::ResidencyPartial;
using folder::ResidencyResident;
using folder::TransferPhase;
namespace {

// What describing the entry's resource writes: the bytes every answer must have.
std::string in_full(const ResourceState& state, const FileEntry& entry) {
    return morv_actions::describe_resources({entry_resource(state, entry, EntryVariant::Lookup)});
}

FileEntry entry(std::string name, bool dir = false) {
    FileEntry e;
    e.path = "/w/" + name;
    e.name = std::move(name);
    e.is_dir = dir;
    return e;
}

FileEntry with_availability(FileEntry e, OfflinePolicy policy, bool inherited,
                            folder::Residency residency, TransferPhase phase) {
    AvailabilityProjection a;
    a.policy = policy;
    a.policy_inherited = inherited;
    a.residency = residency;
    a.transfer.phase = phase;
    e.availability = a;
    return e;
}

FileEntry as_record(FileEntry e, uint8_t first) {
    Id16 id{};
    id[0] = first;
    e.record_id = id;
    return e;
}

// Entries of every shape, two of most, with names JSON writes as they are and names it escapes
// or repairs.
std::vector<FileEntry> entries_of_every_shape() {
    return {
        entry("report.txt"),
        entry("notes \"draft\" \\ final\t.txt"),
        entry("Überblick – ½.txt"),
        entry(std::string("broken \xff\xfe name.txt")),
        entry(std::string("nul\x01"
                          "char.txt")),
        entry("Projects", true),
        entry("Archive 2023", true),
        as_record(entry("shared.txt"), 1),
        as_record(entry("also shared.txt"), 2),
        with_availability(entry("kept.txt"), OfflinePolicy::Automatic, false, ResidencyResident{10},
                          TransferPhase::Idle),
        with_availability(entry("kept too.txt"), OfflinePolicy::Automatic, false,
                          ResidencyResident{3}, TransferPhase::Idle),
        with_availability(entry("kept folder", true), OfflinePolicy::Automatic, false,
                          ResidencyResident{10}, TransferPhase::Idle),
        with_availability(entry("pinned.txt"), OfflinePolicy::Pinned, false, ResidencyNotResident{},
                          TransferPhase::Idle),
        with_availability(entry("inherited.txt"), OfflinePolicy::Pinned, true,
                          ResidencyResident{10}, TransferPhase::Idle),
        with_availability(entry("loading.txt"), OfflinePolicy::Automatic, false,
                          ResidencyPartial{3}, TransferPhase::Downloading),
        with_availability(as_record(entry("shared and kept.txt"), 3), OfflinePolicy::Automatic,
                          false, ResidencyResident{10}, TransferPhase::Idle),
    };
}

// Every entry in each state: in a folder, in the trash, with nearby devices (one that cannot
// receive), with a device named like the marks the pieces are cut at.
void expect_every_shape_described_in_full() {
    ResourceState plain;
    plain.current_folder = "/w";
    ResourceState trash = plain;
    trash.in_trash = true;
    ResourceState nearby = plain;
    nearby.devices = {
        {"Phone", Id16{1}, true}, {"Kitchen \"tablet\"", Id16{2}, true}, {"Off", Id16{3}, false}};
    ResourceState tricky = plain;
    tricky.devices = {{"@@morv-entry-name@@", Id16{4}, true}};
    EntryDescriptions descriptions;
    for (const ResourceState* state : {&plain, &trash, &nearby, &tricky, &plain}) {
        for (const FileEntry& e : entries_of_every_shape()) {
            SCOPED_TRACE(e.name + (state->in_trash ? " in the trash" : "") + " with " +
                         std::to_string(state->devices.size()) + " devices");
            EXPECT_EQ(descriptions.describe(*state, e), in_full(*state, e));
        }
    }
}

TEST(EntryDescriptions, EveryShapeHasTheBytesOfTheFullDescription) {
    expect_every_shape_described_in_full();
}

TEST(EntryDescriptions, EveryShapeHasTheBytesOfTheFullDescriptionInGerman) {
    if (!german_process::in_german_window()) {
        return;
    }
    // The titles are German here: the pieces are built from them.
    ResourceState state;
    state.current_folder = "/w";
    EXPECT_NE(in_full(state, entry("a.txt")).find("Umbenennen"), std::string::npos);
    expect_every_shape_described_in_full();
}

// The pieces are built once per shape: a folder of entries of two shapes builds two.
TEST(EntryDescriptions, PiecesAreBuiltOncePerShape) {
    ResourceState state;
    state.current_folder = "/w";
    EntryDescriptions descriptions;
    for (int i = 0; i < 50; ++i) {
        const FileEntry file = entry("file-" + std::to_string(i) + ".txt");
        const FileEntry folder = entry("folder-" + std::to_string(i), true);
        EXPECT_EQ(descriptions.describe(state, file), in_full(state, file));
        EXPECT_EQ(descriptions.describe(state, folder), in_full(state, folder));
    }
    EXPECT_EQ(descriptions.shapes(), 1u); // files and folders have the same actions here
    descriptions.describe(state, as_record(entry("r.txt"), 9));
    EXPECT_EQ(descriptions.shapes(), 2u);
}

// A change of the state or of the entry is never answered with pieces built before it.
TEST(EntryDescriptions, AChangedStateOrEntryIsNotServedStale) {
    ResourceState state;
    state.current_folder = "/w";
    FileEntry e = entry("report.txt");
    EntryDescriptions descriptions;
    const std::string before = descriptions.describe(state, e);
    struct Change {
        const char* what;
        std::function<void(ResourceState&, FileEntry&)> apply;
    };
    const Change changes[] = {
        {"a device appears",
         [](ResourceState& s, FileEntry&) {
             s.devices.push_back({"Phone", Id16{1}, true});
         }},
        {"the device is renamed",
         [](ResourceState& s, FileEntry&) {
             s.devices[0].label = "Pad";
         }},
        {"the device cannot receive",
         [](ResourceState& s, FileEntry&) {
             s.devices[0].can_receive = false;
         }},
        {"the window shows the trash",
         [](ResourceState& s, FileEntry&) {
             s.in_trash = true;
         }},
        {"the window leaves the trash",
         [](ResourceState& s, FileEntry&) {
             s.in_trash = false;
         }},
        {"the entry is renamed",
         [](ResourceState&, FileEntry& f) {
             f.name = "renamed.txt";
             f.path = "/w/renamed.txt";
         }},
        {"the entry becomes a record",
         [](ResourceState&, FileEntry& f) {
             f = as_record(f, 7);
         }},
        {"the entry is kept offline",
         [](ResourceState&, FileEntry& f) {
             f = with_availability(f, OfflinePolicy::Pinned, false, ResidencyPartial{1},
                                   TransferPhase::Idle);
         }},
        {"its download starts",
         [](ResourceState&, FileEntry& f) {
             f.availability->transfer.phase = TransferPhase::Downloading;
         }},
        {"the folder turns out to lie in a trash folder",
         [](ResourceState& s, FileEntry&) {
             s.entry_refusals = [](const FileEntry&) {
                 const morv_actions::Unavailability in_trash{"in_trash", "in a trash folder"};
                 return EntryRefusals{in_trash, in_trash, in_trash};
             };
         }},
        {"only its rename is refused",
         [](ResourceState& s, FileEntry&) {
             s.entry_refusals = [](const FileEntry&) {
                 return EntryRefusals{morv_actions::Unavailability{"in_trash", "kept"}, {}, {}};
             };
         }},
        {"nothing is refused again",
         [](ResourceState& s, FileEntry&) {
             s.entry_refusals = nullptr;
         }},
    };
    std::string last = before;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply(state, e);
        const std::string now = descriptions.describe(state, e);
        EXPECT_EQ(now, in_full(state, e));
        EXPECT_NE(now, last);
        last = now;
    }
}

} // namespace
} // namespace file_explorer::actions

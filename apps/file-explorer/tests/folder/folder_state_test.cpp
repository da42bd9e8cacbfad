// The window's folder state over a lister kept in memory: one listing path for every way a
// folder is listed, and rows that follow their entries when the listing or its order changes.
#include "folder/folder_state.hpp"

#include <gtest/gtest.h>

#include <map>

namespace file_explorer::folder {
namespace {

namespace fs = std::filesystem;

// Builds an entry under /f, so its path matches the paths that the resolve_row cases name, such as
// "/f/b".
FileEntry file(std::string name, uint64_t size = 0) {
    FileEntry e;
    e.name = name;
    e.path = fs::path("/f") / name;
    e.size = size;
    return e;
}

// The lister captures this by pointer, so these folders must outlive every FolderState given the
// lister. Edits to the map between calls are seen by the next listing, which is how the relist
// test changes the disk.
struct MemoryFolders {
    std::map<fs::path, std::vector<FileEntry>> folders;
    FolderLister lister() {
        return [this](const fs::path& p) -> std::expected<std::vector<FileEntry>, std::string> {
            auto it = folders.find(p);
            if (it == folders.end()) {
                // A path not in the map fails with this message, and the load test expects it
                // unchanged.
                return std::unexpected("No such file or directory");
            }
            return it->second;
        };
    }
};

// Dereferences entries, which load leaves non-null even after a failure, as the failed load's
// empty check shows.
std::vector<std::string> names(const FolderState& s) {
    std::vector<std::string> out;
    for (const auto& e : *s.entries) {
        out.push_back(e.name);
    }
    return out;
}

std::vector<std::string> selected_names(const FolderState& s) {
    std::vector<std::string> out;
    for (const auto& p : s.selected_paths()) {
        out.push_back(p.filename().string());
    }
    return out;
}

TEST(FolderState, LoadDropsHiddenSortsAndFailsToAnEmptyListing) {
    MemoryFolders disk;
    disk.folders["/f"] = {file("b"), file(".hidden"), file("A")};
    FolderState state(disk.lister());
    ASSERT_TRUE(state.load("/f"));
    EXPECT_EQ(names(state), (std::vector<std::string>{"A", "b"}));

    // A row is selected before the failing load so that the test can see the load clear it.
    state.selection.select_only(0);
    const auto generation = state.generation;
    auto failed = state.load("/missing");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No such file or directory");
    EXPECT_EQ(state.location, fs::path("/missing"));
    EXPECT_TRUE(state.entries->empty());
    EXPECT_TRUE(state.selection.empty());
    // The generation still rises on a failed load, because the location and entries were replaced.
    EXPECT_GT(state.generation, generation);

    state.show_hidden = true;
    ASSERT_TRUE(state.load("/f"));
    EXPECT_EQ(names(state), (std::vector<std::string>{".hidden", "A", "b"}));
}

TEST(FolderState, RelistKeepsSelectionCursorAndAnchorOnTheirEntries) {
    MemoryFolders disk;
    disk.folders["/f"] = {file("c"), file("d"), file("e")};
    FolderState state(disk.lister());
    ASSERT_TRUE(state.load("/f"));
    // select_only puts the anchor on c, and the shift-click then extends the range to d and moves
    // the cursor there.
    state.selection.select_only(0);              // c: anchor
    state.selection.apply_click(1, false, true); // c..d, cursor on d
    // Nothing on disk changed, so relist reports Unchanged.
    EXPECT_EQ(state.relist(), FolderState::Relist::Unchanged);

    // Two downloads land ahead of the selection; "d" goes away.
    disk.folders["/f"] = {file("a"), file("b"), file("c"), file("e")};
    // "c" moves from row 0 to row 2, and the selection and anchor follow it there.
    EXPECT_EQ(state.relist(), FolderState::Relist::Changed);
    EXPECT_EQ(selected_names(state), (std::vector<std::string>{"c"}));
    EXPECT_EQ(state.selection.anchor(), std::optional<size_t>(2));
    EXPECT_EQ(state.selection.cursor(), std::nullopt); // its entry is gone

    disk.folders.erase("/f");
    // A failed relist leaves the previous listing in place rather than emptying it.
    EXPECT_EQ(state.relist(), FolderState::Relist::Failed);
    EXPECT_EQ(names(state), (std::vector<std::string>{"a", "b", "c", "e"}));
}

TEST(FolderState, SortingMovesTheSelectionWithItsEntries) {
    MemoryFolders disk;
    disk.folders["/f"] = {file("a-keep.txt", 1), file("b-junk.txt", 2), file("c.txt", 3)};
    FolderState state(disk.lister());
    ASSERT_TRUE(state.load("/f"));
    state.selection.select_only(0);
    const auto generation = state.generation;

    // With names descending, a-keep.txt moves to the last row, 2, and the cursor follows it.
    state.set_sort(SortKey::Name, true);
    EXPECT_EQ(names(state), (std::vector<std::string>{"c.txt", "b-junk.txt", "a-keep.txt"}));
    EXPECT_EQ(selected_names(state), (std::vector<std::string>{"a-keep.txt"}));
    EXPECT_EQ(state.selection.cursor(), std::optional<size_t>(2));
    EXPECT_GT(state.generation, generation);

    // With sizes 1, 2 and 3 ascending, a-keep.txt is first, so the cursor goes to row 0.
    state.set_sort(SortKey::Size, false);
    EXPECT_EQ(selected_names(state), (std::vector<std::string>{"a-keep.txt"}));
    EXPECT_EQ(state.selection.cursor(), std::optional<size_t>(0));
}

TEST(FolderState, ResolveRowFollowsTheNamedEntry) {
    MemoryFolders disk;
    disk.folders["/f"] = {file("a"), file("b"), file("c")};
    FolderState state(disk.lister());
    ASSERT_TRUE(state.load("/f"));
    // Each case has a row a caller held, the path that row named ("" for none), and the row
    // expected back.
    struct Case {
        size_t row;
        const char* path;
        std::optional<size_t> want;
    } cases[] = {
        {1, "/f/b", 1},                         // unchanged
        {0, "/f/c", 2},                         // the entry moved
        {1, "/other/payload.sh", std::nullopt}, // made for another listing
        {9, "/f/a", 0},                         // a stale row past the end
        {2, "", 2},                             // no identity: the row of this listing
        {3, "", std::nullopt},
    };
    // The row and path are streamed into the failure message, so a failing case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(state.resolve_row(c.row, c.path), c.want) << c.row << " " << c.path;
    }
}

} // namespace
} // namespace file_explorer::folder

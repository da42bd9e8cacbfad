// What a write becomes beside the trash folders: where a path is (links followed for a folder
// that receives items, not for the item itself), and which moves, copies, new items and renames
// are allowed, refused or turned into trashing.
#include "app/trash_writes.hpp"
#include "fileops/fileops.hpp"
#include "mount_table_fixture.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using file_explorer::judge_trash_write;
using file_explorer::TrashWriteKind;
using file_explorer::TrashWriteVerdict;
using Spot = file_explorer::fileops::TrashSpot;

// The user's home trash and a volume's trash of another user, each with one trashed file and
// one trashed folder, a plain folder beside them, and links into the trash from outside and out
// of it from inside.
struct Trashes {
    test_support::TempDir tmp;
    test_support::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    test_support::TestMountTable mounts{tmp / "mounts"};
    fs::path home = tmp / "data/Trash";
    fs::path volume = tmp / "vol/.Trash-1000";
    Trashes() {
        mounts.add_volume(tmp / "vol");
        for (const fs::path& root : {home, volume}) {
            fs::create_directories(root / "files/folder/inner");
            fs::create_directories(root / "info");
            test_support::write_file(root / "files/file.txt", "x");
        }
        fs::create_directories(tmp / "docs/sub");
        test_support::write_file(tmp / "docs/a.txt", "a");
        fs::create_directory_symlink(home / "files", tmp / "docs/to-trash");
        fs::create_symlink(tmp / "docs/a.txt", home / "files/link-out");
    }
};

TEST(TrashFolders, WhereAPathIs) {
    Trashes t;
    const struct {
        fs::path path;
        bool item; // asked as an item (a link is itself) or as a receiving folder
        Spot spot;
    } cases[] = {
        {t.tmp / "docs", false, Spot::Outside},
        {t.tmp / "docs/a.txt", true, Spot::Outside},
        {t.home / "files", false, Spot::Files},
        {t.volume / "files/", false, Spot::Files},
        {t.tmp / "docs/to-trash", false, Spot::Files},  // a link to the trash is the trash
        {t.tmp / "docs/to-trash", true, Spot::Outside}, // the link itself is the user's
        {t.tmp / "docs/to-trash/file.txt", true, Spot::Item},
        {t.home / "files/file.txt", true, Spot::Item},
        {t.home / "files/link-out", true, Spot::Item}, // a trashed link, not what it points to
        {t.volume / "files/folder/inner", false, Spot::InsideItem},
        {t.home, false, Spot::Bookkeeping},
        {t.home / "info", true, Spot::Bookkeeping},
        {t.volume / "info/file.txt.trashinfo", true, Spot::Bookkeeping},
        {t.home / "files/../info", false, Spot::Bookkeeping},
        // Every user's trash is a trash: a volume's shared one, and a home trash anywhere.
        {t.tmp / "vol/.Trash", false, Spot::Bookkeeping},
        {t.tmp / "vol/.Trash/1001/files", false, Spot::Files},
        {t.tmp / "vol/.Trash/1001/files/x.txt", true, Spot::Item},
        {t.tmp / "users/bob/.local/share/Trash/files/dir/x", true, Spot::InsideItem},
        // Only at a volume's top: the same names further down are plain folders.
        {t.tmp / "vol/docs/.Trash-1000/files", false, Spot::Outside},
        {t.tmp / "vol/.Trash-x/files", false, Spot::Outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.native() + (c.item ? " as item" : " as folder"));
        const file_explorer::fileops::TrashSpots spots;
        EXPECT_EQ(c.item ? spots.of_item(c.path) : spots.of_folder(c.path), c.spot);
    }
}

TEST(TrashWrites, WhatEachWriteBecomes) {
    Trashes t;
    const fs::path docs = t.tmp / "docs";
    const fs::path files = t.home / "files";
    const fs::path trashed = files / "file.txt";
    const fs::path inner = files / "folder/inner";
    using K = TrashWriteKind;
    using V = TrashWriteVerdict;
    const struct {
        const char* what;
        K kind;
        fs::path destination;
        std::vector<fs::path> sources;
        V verdict;
    } cases[] = {
        {"a copy between plain folders", K::Copy, docs / "sub", {docs / "a.txt"}, V::Allowed},
        {"a move between plain folders", K::Move, docs / "sub", {docs / "a.txt"}, V::Allowed},
        {"a move into a trash's files folder", K::Move, files, {docs / "a.txt"}, V::TrashInstead},
        {"a move into another volume's trash",
         K::Move,
         t.volume / "files",
         {docs / "a.txt"},
         V::TrashInstead},
        {"a move through a link to the trash",
         K::Move,
         docs / "to-trash",
         {docs / "a.txt"},
         V::TrashInstead},
        {"a copy into the trash", K::Copy, files, {docs / "a.txt"}, V::NoNewItems},
        {"a new item in the trash", K::Create, files, {}, V::NoNewItems},
        {"a new item inside a trashed folder", K::Create, inner, {}, V::NoNewItems},
        {"a move into a trashed folder",
         K::Move,
         files / "folder",
         {docs / "a.txt"},
         V::MoveInside},
        {"a move into the trash folder's root", K::Move, t.home, {docs / "a.txt"}, V::MoveInside},
        {"a move into the records", K::Move, t.volume / "info", {docs / "a.txt"}, V::MoveInside},
        {"a copy into the trash folder's root", K::Copy, t.home, {docs / "a.txt"}, V::NoNewItems},
        {"a copy into the records", K::Copy, t.home / "info", {docs / "a.txt"}, V::NoNewItems},
        {"a trashed item moved out", K::Move, docs, {trashed}, V::ItemsStay},
        {"a trashed item moved to the trash folder's root",
         K::Move,
         t.home,
         {trashed},
         V::ItemsStay},
        {"a trashed item moved into a trashed folder",
         K::Move,
         files / "folder",
         {trashed},
         V::ItemsStay},
        {"a trashed item with a plain one",
         K::Move,
         docs / "sub",
         {docs / "a.txt", trashed},
         V::ItemsStay},
        {"the records folder moved out", K::Move, docs, {t.home / "info"}, V::ItemsStay},
        {"a trash's files folder moved out", K::Move, docs, {files}, V::ItemsStay},
        {"content of a trashed folder taken out", K::Move, docs, {inner}, V::Allowed},
        {"content of a trashed folder moved up into files", K::Move, files, {inner}, V::ItemsStay},
        {"a trashed item copied out", K::Copy, docs, {trashed}, V::Allowed},
        {"a trashed item renamed", K::Rename, {}, {trashed}, V::ItemsStay},
        {"a plain item renamed", K::Rename, {}, {docs / "a.txt"}, V::Allowed},
        {"content of a trashed folder renamed", K::Rename, {}, {inner}, V::NoRenames},
        {"content of a trashed folder renamed with a plain item",
         K::Rename,
         {},
         {docs / "a.txt", inner},
         V::NoRenames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge_trash_write(c.kind, c.destination, c.sources), c.verdict);
    }
}

} // namespace

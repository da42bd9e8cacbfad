#pragma once
// The trash tests' home: the data folder (and so the home trash) in a private folder, and a
// mount table of the test's own, for one test.
#include "fileops_test_util.hpp"
#include "mount_table_fixture.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace fileops_test {

// Points the data folder (and so the home trash) into a private folder for one test.
class TrashHome {
public:
    TrashHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            saved_ = old;
        }
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    ~TrashHome() {
        if (saved_) {
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    Path files() const { return dir_ / "data" / "Trash" / "files"; }
    Path info() const { return dir_ / "data" / "Trash" / "info"; }
    Path work() const { return dir_.path(); }
    // Makes a mounted volume one of the volumes the trash knows.
    void add_volume(const Path& point) { mounts_.add_volume(point); }
    // Makes a bind mount at `point` of the folder `root` of that volume one the trash knows.
    void add_bind(const Path& point, const Path& volume, const std::string& root) {
        mounts_.add_bind(point, volume, root);
    }

private:
    TempDir dir_;
    test_support::TestMountTable mounts_{dir_ / "mounts"};
    std::optional<std::string> saved_;
};

// A trash home and a tmpfs volume of the test's own; the test is skipped where no volume can
// be mounted. The trash knows the volume only once the test calls `home.add_volume`.
class VolumeTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!volume.ok()) {
            GTEST_SKIP() << volume.reason();
        }
    }
    // The volume's own trash folder of the user the caller runs as: ".Trash-<uid>".
    Path own_trash() const { return volume.path() / (".Trash-" + std::to_string(::getuid())); }

    TrashHome home;
    TmpfsMount volume;
};

// The trash's entries, once counting them and listing them both found `n`.
inline std::vector<file_explorer::fileops::TrashEntry> expect_trash_entries(size_t n) {
    auto count = file_explorer::fileops::count_trash_entries();
    auto entries = file_explorer::fileops::list_trash_entries();
    EXPECT_TRUE(count);
    EXPECT_TRUE(entries);
    if (!count || !entries) {
        return {};
    }
    EXPECT_EQ(*count, n);
    EXPECT_EQ(entries->size(), n);
    return std::move(*entries);
}

inline void write_record(const Path& info_dir, const std::string& name,
                         const std::string& path_value) {
    write_file(info_dir / (name + ".trashinfo"),
               "[Trash Info]\nPath=" + path_value + "\nDeletionDate=2024-01-02T03:04:05\n");
}

} // namespace fileops_test

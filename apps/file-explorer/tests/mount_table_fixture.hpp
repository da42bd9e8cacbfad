#pragma once
// A mount table of the test's own for the file operations: the trash folders of the volumes
// it names are listed, counted and emptied, and no others. Without it a test that empties the
// trash would empty the trash folders of the machine's real volumes too.
#include "fileops/fileops.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

class TestMountTable {
public:
    // The table is kept in `folder`; it starts empty (only the home trash is seen).
    explicit TestMountTable(const std::filesystem::path& folder) : file_(folder / "mountinfo") {
        std::filesystem::create_directories(folder);
        std::ofstream(file_, std::ios::trunc).flush();
        file_explorer::fileops::set_mount_table(file_);
    }
    ~TestMountTable() { file_explorer::fileops::set_mount_table(std::nullopt); }
    TestMountTable(const TestMountTable&) = delete;
    TestMountTable& operator=(const TestMountTable&) = delete;

    // Names a mounted volume, as the kernel's table would ("\040" for a blank).
    void add_volume(const std::filesystem::path& point, const std::string& type = "tmpfs") {
        std::string escaped;
        for (char c : point.native()) {
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        }
        ++count_;
        std::ofstream(file_, std::ios::app)
            << (100 + count_) << " 1 0:" << count_ << " / " << escaped << " rw,relatime shared:1 - "
            << type << " test rw\n";
    }

private:
    std::filesystem::path file_;
    int count_ = 0;
};

} // namespace test_support

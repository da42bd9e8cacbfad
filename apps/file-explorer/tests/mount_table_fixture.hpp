#pragma once
// A mount table of the test's own for the file operations: the trash folders of the volumes
// it names are listed, counted and emptied, and no others. Without it a test that empties the
// trash would empty the trash folders of the machine's real volumes too.
#include "fileops/fileops.hpp"

#include <filesystem>
#include <fstream>
#include <map>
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
        ++count_;
        devices_[point] = "0:" + std::to_string(count_);
        add_line(devices_[point], "/", point, type);
    }
    // Names a bind mount at `point` that shows the folder `root` ("/a/b", from the top of its
    // file system) of the volume named before at `volume`: the same device, another root.
    void add_bind(const std::filesystem::path& point, const std::filesystem::path& volume,
                  const std::string& root) {
        ++count_;
        add_line(devices_.at(volume), root, point, "tmpfs");
    }

private:
    static std::string escaped(const std::string& field) {
        std::string out;
        for (char c : field) {
            out += c == ' ' ? std::string("\\040") : std::string(1, c);
        }
        return out;
    }
    void add_line(const std::string& device, const std::string& root,
                  const std::filesystem::path& point, const std::string& type) {
        std::ofstream(file_, std::ios::app)
            << (100 + count_) << " 1 " << device << " " << escaped(root) << " "
            << escaped(point.native()) << " rw,relatime shared:1 - " << type << " test rw\n";
    }

    std::filesystem::path file_;
    int count_ = 0;
    std::map<std::filesystem::path, std::string> devices_;
};

} // namespace test_support

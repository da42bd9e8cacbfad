// One file operation per run, for bench/fileops.sh to time against cp and mv:
//   fileops_bench copy SOURCE DEST_FOLDER
//   fileops_bench move SOURCE DEST_FOLDER
//   fileops_bench make-file PATH MIB          (fixture: a file of MIB mebibytes)
//   fileops_bench make-tree PATH FOLDERS FILES (fixture: FOLDERS x FILES small files)
//   fileops_bench trash-fill WORK N           (fixture: N small files moved to WORK's trash)
//   fileops_bench trash-purge WORK            (every item of WORK's trash deleted for good)
//   fileops_bench trash-restore WORK          (every item of WORK's trash restored)
// The trash commands choose every listed item at once, as Select All in the Trash does. WORK
// holds the data folder (and so the home trash), the items' folder and an empty mount table,
// so no volume of the machine is touched.
#include "fileops/fileops.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int make_file(const char* path, long mib) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < mib && out; ++i) {
        block[0] = static_cast<char>(i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return out ? 0 : 1;
}

int make_tree(const char* root, long folders, long files) {
    std::error_code ec;
    for (long d = 0; d < folders; ++d) {
        std::filesystem::path folder = std::filesystem::path(root) / ("folder" + std::to_string(d));
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            return 1;
        }
        for (long f = 0; f < files; ++f) {
            std::ofstream out(folder / ("file" + std::to_string(f) + ".txt"), std::ios::binary);
            std::string text = "small file " + std::to_string(d) + "/" + std::to_string(f) + "\n";
            for (int i = 0; i < 1 + f % 8; ++i) {
                out << text;
            }
        }
    }
    return 0;
}

// Points the home trash into WORK and the mount table at an empty one of WORK's.
void use_work_folder(const std::filesystem::path& work) {
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    std::ofstream(work / "mountinfo", std::ios::trunc).flush();
    file_explorer::fileops::set_mount_table(work / "mountinfo");
}

int trash_fill(const std::filesystem::path& work, long count) {
    const std::filesystem::path items = work / "items";
    std::error_code ec;
    std::filesystem::create_directories(items, ec);
    std::vector<std::filesystem::path> paths;
    for (long i = 0; i < count; ++i) {
        paths.push_back(items / ("item " + std::to_string(i) + ".txt"));
        std::ofstream(paths.back(), std::ios::binary) << i << '\n';
    }
    auto trashed = file_explorer::fileops::move_to_trash(paths);
    if (!trashed) {
        std::fprintf(stderr, "fileops_bench: %s\n", trashed.error().text.c_str());
        return 1;
    }
    return 0;
}

int trash_all(bool restore) {
    auto items = file_explorer::fileops::list_trash_items();
    if (!items) {
        std::fprintf(stderr, "fileops_bench: the trash cannot be listed\n");
        return 1;
    }
    auto done = restore ? file_explorer::fileops::restore_from_trash(*items)
                        : file_explorer::fileops::delete_from_trash(*items);
    if (!done || *done != items->size()) {
        std::fprintf(stderr, "fileops_bench: %s\n",
                     done ? "not every item was done" : done.error().text.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fileops_bench copy|move|make-file|make-tree ...\n");
        return 2;
    }
    std::string op = argv[1];
    if ((op == "copy" || op == "move") && argc == 4) {
        auto result = file_explorer::fileops::transfer(argv[2], argv[3], op == "move");
        if (!result) {
            std::fprintf(stderr, "fileops_bench: %s\n", result.error().text.c_str());
            return 1;
        }
        return 0;
    }
    if (op == "make-file" && argc == 4) {
        return make_file(argv[2], std::strtol(argv[3], nullptr, 10));
    }
    if (op == "make-tree" && argc == 5) {
        return make_tree(argv[2], std::strtol(argv[3], nullptr, 10),
                         std::strtol(argv[4], nullptr, 10));
    }
    if (op.starts_with("trash-") && argc >= 3) {
        use_work_folder(argv[2]);
        if (op == "trash-fill" && argc == 4) {
            return trash_fill(argv[2], std::strtol(argv[3], nullptr, 10));
        }
        if ((op == "trash-purge" || op == "trash-restore") && argc == 3) {
            return trash_all(op == "trash-restore");
        }
    }
    std::fprintf(stderr, "fileops_bench: bad arguments\n");
    return 2;
}

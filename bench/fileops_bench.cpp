// One file operation per run, for bench/fileops.sh to time against cp and mv:
//   fileops_bench copy SOURCE DEST_FOLDER
//   fileops_bench move SOURCE DEST_FOLDER
//   fileops_bench make-file PATH MIB          (fixture: a file of MIB mebibytes)
//   fileops_bench make-tree PATH FOLDERS FILES (fixture: FOLDERS x FILES small files)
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
    std::fprintf(stderr, "fileops_bench: bad arguments\n");
    return 2;
}

// One archive operation per run, timed from outside by bench/archive.sh against bsdtar:
//   archive_bench generate <folder>          write the 10,000-file sample tree (once)
//   archive_bench extract <archive> <folder> extract into a new folder
//   archive_bench create <folder> <zip>      write a ZIP of the folder
#include "archive/archive.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace fa = file_explorer::archive;

namespace {

// About 200 MiB in 10,000 files of 5 to 35 KiB across 100 folders: three in four are text
// made of words, numbers and punctuation (compresses about 3:1), one in four is binary with
// repeated runs (compresses little), like a real documents folder.
int generate(const fs::path& root) {
    std::mt19937_64 rng(20240611);
    static const char* words[] = {
        "archive", "folder",  "report", "quarterly", "budget", "the",     "and",   "of",
        "project", "meeting", "notes",  "draft",     "final",  "invoice", "photo", "client",
        "summary", "review",  "data",   "table",     "figure", "section", "page",  "version",
        "update",  "status",  "team",   "schedule",  "plan",   "result",  "value", "total"};
    std::uniform_int_distribution<int> word(0, 31);
    std::uniform_int_distribution<int> size(5 * 1024, 35 * 1024);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string data;
    for (int f = 0; f < 10000; ++f) {
        fs::path dir = root / ("folder-" + std::to_string(f / 100));
        fs::create_directories(dir);
        const size_t target = static_cast<size_t>(size(rng));
        data.clear();
        if (f % 4 == 3) {
            while (data.size() < target) {
                char c = static_cast<char>(byte(rng));
                data.append(static_cast<size_t>(byte(rng) % 4 == 0 ? 1 + byte(rng) % 16 : 1), c);
            }
        } else {
            while (data.size() < target) {
                data += words[word(rng)];
                int r = word(rng);
                if (r < 4) {
                    data += " " + std::to_string(rng() % 100000);
                }
                data += r == 5 ? ".\n" : r == 6 ? ", " : " ";
            }
        }
        data.resize(target);
        std::ofstream out(dir / ("file-" + std::to_string(f) + (f % 4 == 3 ? ".bin" : ".txt")),
                          std::ios::binary);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) {
            std::fprintf(stderr, "could not write the sample tree\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "generate") == 0) {
        return generate(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "extract") == 0) {
        auto r = fa::extract_archive(argv[2], argv[3]);
        if (!r) {
            std::fprintf(stderr, "extract failed: %s\n", r.error().c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "create") == 0) {
        const std::vector<fs::path> items = {argv[2]};
        auto r = fa::create_zip(items, argv[3]);
        if (!r) {
            std::fprintf(stderr, "create failed: %s\n", r.error().text.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: archive_bench generate <folder> | extract <archive> <folder> | "
                         "create <folder> <zip>\n");
    return 2;
}

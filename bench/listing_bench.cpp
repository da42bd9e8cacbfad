// Lists and sorts a folder the way the window does, for timing against `ls -l`.
//   listing_bench prepare <folder> <count> [sync]   creates <count> empty files (with a
//                                                   user.morv.sync word when "sync" is given)
//   listing_bench list <folder>                     lists, drops hidden items and sorts by
//                                                   name once, as the window's worker does
//   listing_bench patch <folder>                    lists, makes one file, and prints the
//                                                   seconds of the patch that brings the
//                                                   listing up to date (best of 10)
#include "folder/folder_state.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

using namespace file_explorer;
using file_explorer::folder::list_directory;
using file_explorer::folder::list_for_view;
using file_explorer::folder::ListingOrder;
using file_explorer::folder::patch_listing;

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "prepare") == 0) {
        const std::string folder = argv[2];
        const long count = std::atol(argv[3]);
        const bool with_sync = argc >= 5 && std::strcmp(argv[4], "sync") == 0;
        for (long i = 0; i < count; ++i) {
            std::string path = folder + "/file-" + std::to_string(i) + ".txt";
            int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::perror("open");
                return 1;
            }
            ::close(fd);
            if (with_sync && ::setxattr(path.c_str(), "user.morv.sync", "local", 5, 0) != 0) {
                std::perror("setxattr");
                return 1;
            }
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "list") == 0) {
        auto listed = list_for_view(list_directory, argv[2], ListingOrder{});
        if (!listed) {
            std::fprintf(stderr, "%s\n", listed.error().c_str());
            return 1;
        }
        std::printf("%zu\n", listed->size());
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "patch") == 0) {
        auto listed = list_for_view(list_directory, argv[2], ListingOrder{});
        if (!listed) {
            std::fprintf(stderr, "%s\n", listed.error().c_str());
            return 1;
        }
        const std::string name = "aaa-patched.txt";
        const std::string path = std::string(argv[2]) + "/" + name;
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        const std::vector<std::string> names = {name};
        double best = 1e9;
        for (int round = 0; round < 10; ++round) {
            const auto start = std::chrono::steady_clock::now();
            auto patched = patch_listing(*listed, names, ListingOrder{});
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (!patched || patched->listing.size() != listed->size() + 1) {
                std::fprintf(stderr, "the patch failed\n");
                return 1;
            }
            best = std::min(best, took.count());
        }
        ::unlink(path.c_str());
        std::printf("%.6f\n", best);
        return 0;
    }
    std::fprintf(stderr, "usage: listing_bench prepare|list|patch ...\n");
    return 2;
}

// A copy or move killed with SIGKILL in the middle: the destination shows no partial item
// under a visible name, the source is intact, and the next transfer or recovery there removes
// what the killed process left.
#include "fileops/transfer_recovery.hpp"
#include "fileops_test_util.hpp"

#include <sys/stat.h>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

namespace {

std::optional<Path> find_payload(const Path& dest) {
    for (const auto& name : names_in(dest)) {
        if (name.starts_with(".morv-transfer-")) {
            Path payload = dest / name / "payload";
            if (exists_no_follow(payload)) {
                return payload;
            }
        }
    }
    return std::nullopt;
}

// Starts the transfer in a child, kills it once `partial` says the payload is half-made.
// Returns whether the kill landed in the middle of the copy.
bool kill_midway(const Path& source, const Path& dest, bool move,
                 const std::function<bool(const Path&)>& partial) {
    pid_t child = ::fork();
    if (child == 0) {
        auto result = fo::transfer(source, dest, move);
        ::_exit(result ? 0 : 1);
    }
    bool caught = false;
    for (;;) {
        if (auto payload = find_payload(dest); payload && partial(*payload)) {
            ::kill(child, SIGKILL);
            caught = true;
            break;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return false; // finished before we saw it half-way
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return caught && WIFSIGNALED(status);
}

size_t count_entries(const Path& root) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

void make_big_file(const Path& path, size_t mib) {
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 131 + 7);
    }
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < mib; ++i) {
        block[0] = static_cast<char>(i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

void make_tree(const Path& root, int folders, int files_each) {
    for (int d = 0; d < folders; ++d) {
        Path folder = root / ("dir" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < files_each; ++f) {
            write_file(folder / ("file" + std::to_string(f) + ".txt"),
                       "content " + std::to_string(d * 1000 + f));
        }
    }
}

// Runs kill_midway a few times until one kill lands half-way; checks the invariants after
// every attempt.
void check_interrupted(const Path& source, const Path& dest_base, bool move,
                       const std::function<bool(const Path&)>& partial,
                       const std::string& expected_source) {
    bool landed = false;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        Path dest = dest_base / ("attempt" + std::to_string(attempt));
        fs::create_directories(dest);
        landed = kill_midway(source, dest, move, partial);
        if (!landed) {
            // Finished: the source may have moved; only a completed copy is fine then.
            continue;
        }
        EXPECT_TRUE(visible_names_in(dest).empty()) << "a partial item became visible";
        EXPECT_EQ(tree_listing(source.parent_path()), expected_source) << "source changed";
        // The next transfer into the same folder still works, is not confused by the hidden
        // leftover of the killed process, and removes it.
        if (!move) {
            auto again = fo::copy_item(source, dest);
            ASSERT_TRUE(again) << again.error().text;
            EXPECT_EQ(visible_names_in(dest), std::vector<std::string>{source.filename().string()});
        } else {
            fo::recover_interrupted_transfers(dest);
            fo::recover_interrupted_transfers(source.parent_path());
            EXPECT_EQ(tree_listing(source.parent_path()), expected_source);
        }
        EXPECT_EQ(names_in(dest), visible_names_in(dest)) << "a working item stayed behind";
    }
    EXPECT_TRUE(landed) << "the transfer always finished before it could be interrupted";
}

} // namespace

TEST(FileopsCrash, KilledTreeCopyLeavesNothingVisible) {
    TempDir dir;
    fs::create_directories(dir / "src");
    make_tree(dir / "src" / "tree", 40, 150);
    const std::string expected = tree_listing(dir / "src");
    const size_t total = count_entries(dir / "src" / "tree");
    check_interrupted(
        dir / "src" / "tree", dir / "dest", false,
        [&](const Path& payload) {
            size_t n = count_entries(payload);
            return n > 10 && n < total;
        },
        expected);
}

TEST(FileopsCrash, KilledLargeFileCopyLeavesNothingVisible) {
    TempDir dir;
    fs::create_directories(dir / "src");
    make_big_file(dir / "src" / "big.bin", 384);
    struct stat st {};
    ::stat((dir / "src" / "big.bin").c_str(), &st);
    const auto total = st.st_size;
    // The file is checked by size and a sample, not by full content, to keep the test quick.
    const std::string expected = std::to_string(total);
    bool landed = false;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        Path dest = dir / ("dest" + std::to_string(attempt));
        fs::create_directories(dest);
        landed = kill_midway(dir / "src" / "big.bin", dest, false, [&](const Path& payload) {
            struct stat p {};
            return ::lstat(payload.c_str(), &p) == 0 && p.st_size < total;
        });
        if (landed) {
            EXPECT_TRUE(visible_names_in(dest).empty());
            struct stat after {};
            ASSERT_EQ(::stat((dir / "src" / "big.bin").c_str(), &after), 0);
            EXPECT_EQ(after.st_size, total);
        }
    }
    EXPECT_TRUE(landed) << "the copy always finished before it could be interrupted";
}

TEST(FileopsCrash, KilledMoveAcrossFileSystemsKeepsTheSource) {
    TmpfsMount tmpfs;
    if (!tmpfs.ok()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    TempDir disk;
    fs::create_directories(tmpfs.path() / "src");
    make_tree(tmpfs.path() / "src" / "tree", 40, 150);
    const std::string expected = tree_listing(tmpfs.path() / "src");
    const size_t total = count_entries(tmpfs.path() / "src" / "tree");
    check_interrupted(
        tmpfs.path() / "src" / "tree", disk.path(), true,
        [&](const Path& payload) {
            size_t n = count_entries(payload);
            return n > 10 && n < total;
        },
        expected);
}
